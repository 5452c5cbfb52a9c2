#pragma once

#include "platform/LoginItem.h"

#include <string>
#include <string_view>

namespace velmo::platform {

// The app's own XDG autostart entry, `<autostart folder>/com.qv.velmo.desktop`. Only that file
// is ever written or removed. It counts as on only while its Exec runs `executable`; one the
// session manager marked Hidden counts as off.
class XdgAutostartLoginItem final : public LoginItem {
public:
    static constexpr const char* kFileName = "com.qv.velmo.desktop";

    XdgAutostartLoginItem(std::string autostartFolder, std::string executable);

    bool isEnabled() const override;
    std::optional<std::string> setEnabled(bool enabled) override;

    std::string entryPath() const { return folder_ + "/" + kFileName; }
    // The entry's text for an executable path.
    static std::string entryText(const std::string& executable);
    // The Exec value, as written after "Exec=", that runs `executable` with no arguments.
    static std::string execValue(std::string_view executable);

private:
    std::string folder_;
    std::string executable_;
};

} // namespace velmo::platform
