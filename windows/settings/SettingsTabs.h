#pragma once

#include "core/NotificationNames.h"

#include <QString>
#include <string_view>
#include <vector>

namespace velmo::windows {

struct SettingsLinks;

// The tabs the sidebar offers, in their order: all but Community when the build names no
// feedback board, since that tab holds nothing else.
std::vector<core::VelmoSettingsTab> offeredTabs(const SettingsLinks& links);

// How the settings window presents each tab: sidebar, header and announcement all read these.
QString tabTitle(core::VelmoSettingsTab tab);
// The symbol of the tab's sidebar button.
std::string_view tabSymbolName(core::VelmoSettingsTab tab);
// The line under the header's title.
QString tabSubtitle(core::VelmoSettingsTab tab);

// What a screen reader hears for the tab's sidebar button, and on switching to it.
QString tabButtonAccessibleName(core::VelmoSettingsTab tab);
QString tabButtonAccessibleHint(core::VelmoSettingsTab tab);
QString tabAnnouncement(core::VelmoSettingsTab tab);

} // namespace velmo::windows
