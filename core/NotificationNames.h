#pragma once

#include <string>

namespace velmo::core {

// App-wide notifications between the shell, the popover and the settings window.
inline const std::string kVelmoClosePopover = "VelmoClosePopover";
inline const std::string kVelmoPopoverSize = "VelmoPopoverSize";
inline const std::string kVelmoAnimateAppear = "VelmoAnimateAppear";
inline const std::string kVelmoAnimateDismiss = "VelmoAnimateDismiss";
inline const std::string kSwitchVelmoSettingsTab = "SwitchVelmoSettingsTab";

// Payload of "VelmoPopoverSize": the popover's preferred size in points.
struct PopoverSize {
    double width = 0;
    double height = 0;
    bool operator==(const PopoverSize&) const = default;
};

// Payload of "SwitchVelmoSettingsTab".
enum class VelmoSettingsTab { general, sneakyApps, notifications, screen, community, about };

} // namespace velmo::core
