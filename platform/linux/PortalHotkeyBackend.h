#pragma once

#include "platform/HotkeyBackend.h"

#include <QDBusConnection>
#include <memory>
#include <string>

namespace velmo::platform {

// The global hot key under Wayland, through the desktop portal's GlobalShortcuts interface: one
// session, one shortcut offered with the combo as its preferred trigger. The desktop may ask
// the user; a refusal arrives later through the failure handler.
class PortalHotkeyBackend final : public HotkeyBackend {
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kShortcutId = "velmo-polish";

    explicit PortalHotkeyBackend(QDBusConnection bus);
    ~PortalHotkeyBackend() override;
    PortalHotkeyBackend(const PortalHotkeyBackend&) = delete;
    PortalHotkeyBackend& operator=(const PortalHotkeyBackend&) = delete;

    // The portal answered with a GlobalShortcuts version.
    bool available() const;
    std::optional<HotkeyGrabError> grab(HotkeyKey key, std::function<void()> onPress) override;
    void ungrab() override;
    void setFailureHandler(std::function<void(const HotkeyGrabError&)> handler) override;

    // The key in the XDG shortcuts trigger form, e.g. "ALT+SHIFT+c".
    static std::string trigger(const HotkeyKey& key);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace velmo::platform
