#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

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

// Every tab, in the order the settings window lists them.
inline constexpr std::array<VelmoSettingsTab, 6> kAllSettingsTabs = {
    VelmoSettingsTab::general, VelmoSettingsTab::sneakyApps, VelmoSettingsTab::notifications,
    VelmoSettingsTab::screen,  VelmoSettingsTab::community,  VelmoSettingsTab::about};

// The tab's stored and logged name.
std::string_view rawValue(VelmoSettingsTab tab);
// The tab of exactly one of the six names; none for anything else (no case folding, no trim).
std::optional<VelmoSettingsTab> settingsTabFromRawValue(std::string_view raw);

} // namespace velmo::core
