/*
 * Decides which settings tabs the sidebar offers and maps each tab to the strings and symbol that
 * present it: title, symbol name, subtitle and the screen-reader texts. Each mapping is a switch
 * over the enum with a fallback, and the accessible texts and announcement are all built from
 * `tabTitle`, so renaming a tab changes them together.
 */
#include "windows/settings/SettingsTabs.h"

#include "core/PlatformWords.h"
#include "windows/settings/SettingsLinks.h"

namespace velmo::windows {

using core::VelmoSettingsTab;

// Keeps the order of `kAllSettingsTabs`; the only tab ever dropped is Community, and only when
// `links` has no feedback board.
std::vector<VelmoSettingsTab> offeredTabs(const SettingsLinks& links) {
    std::vector<VelmoSettingsTab> tabs;
    for (const auto tab : core::kAllSettingsTabs) {
        if (tab != VelmoSettingsTab::community || links.hasFeedbackBoard()) {
            tabs.push_back(tab);
        }
    }
    return tabs;
}

QString tabTitle(VelmoSettingsTab tab) {
    switch (tab) {
    case VelmoSettingsTab::general:
        return QStringLiteral("General");
    case VelmoSettingsTab::sneakyApps:
        return QStringLiteral("Sneaky Apps");
    case VelmoSettingsTab::notifications:
        return QStringLiteral("Notifications");
    case VelmoSettingsTab::screen:
        return QStringLiteral("Screen");
    case VelmoSettingsTab::community:
        return QStringLiteral("Community");
    case VelmoSettingsTab::about:
        return QStringLiteral("About");
    }
    // Reached only for a value outside the listed enumerators, which gets an empty title.
    return {};
}

// These names are what `SettingsTabButton` hands to the icon book to render the tab's glyph.
std::string_view tabSymbolName(VelmoSettingsTab tab) {
    switch (tab) {
    case VelmoSettingsTab::general:
        return "gearshape";
    case VelmoSettingsTab::sneakyApps:
        return "eyes";
    case VelmoSettingsTab::notifications:
        return "bell";
    case VelmoSettingsTab::screen:
        return "display";
    case VelmoSettingsTab::community:
        return "bubble.left";
    case VelmoSettingsTab::about:
        return "info.circle";
    }
    return {};
}

QString tabSubtitle(VelmoSettingsTab tab) {
    // Starting from an empty text gives an empty subtitle for an unlisted value; every text is
    // passed through `platformText` before it is returned.
    const char* text = "";
    switch (tab) {
    case VelmoSettingsTab::general:
        text = "How Velmo behaves on your Mac.";
        break;
    case VelmoSettingsTab::sneakyApps:
        text = "Apps running in the background without you opening them.";
        break;
    case VelmoSettingsTab::notifications:
        text = "When and how Velmo taps you on the shoulder.";
        break;
    case VelmoSettingsTab::screen:
        text = "Ambient cues that live on the screen itself.";
        break;
    case VelmoSettingsTab::community:
        text = "Places Velmo lives outside this window.";
        break;
    case VelmoSettingsTab::about:
        text = "Version, updates, and the small print.";
        break;
    }
    return QString::fromStdString(core::platformText(text));
}

QString tabButtonAccessibleName(VelmoSettingsTab tab) {
    // For example, the General tab's button is read as "General tab".
    return tabTitle(tab) + QStringLiteral(" tab");
}

QString tabButtonAccessibleHint(VelmoSettingsTab tab) {
    // For example, "Switches to the General settings".
    return QStringLiteral("Switches to the ") + tabTitle(tab) + QStringLiteral(" settings");
}

QString tabAnnouncement(VelmoSettingsTab tab) {
    // For example, "General settings", the text the settings view announces when the tab changes.
    return tabTitle(tab) + QStringLiteral(" settings");
}

} // namespace velmo::windows
