#pragma once

#include "platform/EventStream.h"
#include "platform/Screens.h"

#include <QObject>
#include <memory>

class QScreen;

namespace velmo::platform {

// The screens as the toolkit knows them; the pointer's position decides the current one.
class QtScreens final : public Screens {
public:
    explicit QtScreens(runtime::Scheduler& scheduler);
    ~QtScreens() override;

    std::optional<ScreenInfo> current() override;
    runtime::Subscription observe(std::function<void()> changed) override;

private:
    void watch(QScreen* screen);

    // Owns the signal connections, so none outlives this object.
    std::unique_ptr<QObject> context_;
    EventStream<bool> changes_;
};

} // namespace velmo::platform
