#pragma once

#include "platform/HotkeyBackend.h"

#include <memory>
#include <optional>
#include <string>

namespace velmo::platform {

// The global hot key on X11: a passive grab of the key on the root window for the combination
// and its NumLock and CapsLock variants, on a connection of our own (so it works whatever Qt's
// platform is). Each grab is checked; any refusal undoes the others. Auto-repeat presses are
// dropped. Unavailable under Wayland and without a display.
class XcbHotkeyBackend final : public HotkeyBackend {
public:
    using Env = std::function<std::optional<std::string>(const char*)>;

    explicit XcbHotkeyBackend(const Env& env);
    ~XcbHotkeyBackend() override;
    XcbHotkeyBackend(const XcbHotkeyBackend&) = delete;
    XcbHotkeyBackend& operator=(const XcbHotkeyBackend&) = delete;

    bool available() const;
    std::optional<HotkeyGrabError> grab(HotkeyKey key, std::function<void()> onPress) override;
    void ungrab() override;

    // Reads pending events now (the event loop does this when the connection has data).
    void processEvents();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmo::platform
