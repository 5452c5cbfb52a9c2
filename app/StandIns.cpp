#include "app/StandIns.h"

#include "runtime/Log.h"

#include <QLabel>
#include <fmt/format.h>

namespace velmo::app {

using runtime::Log;
using runtime::logcat::app;

std::unique_ptr<QWidget> standInSettingsView(core::VelmoSettingsTab tab) {
    Log::info(app, fmt::format("settings view on tab {} (not built yet)", core::rawValue(tab)));
    auto label = std::make_unique<QLabel>(QString::fromUtf8(
        core::rawValue(tab).data(), static_cast<int>(core::rawValue(tab).size())));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace velmo::app
