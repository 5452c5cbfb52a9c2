/*
 * Converts settings tabs to their stable string names and back. The reverse lookup runs each tab
 * in kAllSettingsTabs through rawValue, so the two directions cannot disagree.
 */
#include "core/NotificationNames.h"

namespace velmo::core {

std::string_view rawValue(VelmoSettingsTab tab) {
    switch (tab) {
    case VelmoSettingsTab::general:
        return "general";
    case VelmoSettingsTab::sneakyApps:
        return "sneakyApps";
    case VelmoSettingsTab::notifications:
        return "notifications";
    case VelmoSettingsTab::screen:
        return "screen";
    case VelmoSettingsTab::community:
        return "community";
    case VelmoSettingsTab::about:
        return "about";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; it falls
    // back to the first tab's name.
    return "general";
}

std::optional<VelmoSettingsTab> settingsTabFromRawValue(std::string_view raw) {
    for (const auto tab : kAllSettingsTabs) {
        if (rawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

} // namespace velmo::core
