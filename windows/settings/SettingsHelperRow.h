#pragma once

#include "design/IconTile.h"
#include "helperclient/InstallStatus.h"

#include <QString>
#include <string>

namespace velmo::windows {

// What the About tab's helper row shows for the helper's registration state.
struct HelperRowContent {
    std::string icon;
    design::IconTileKind kind = design::IconTileKind::positive;
    QString label;
    QString description;
    QString buttonTitle;

    bool operator==(const HelperRowContent&) const = default;
};

// The row's sentence about the helper when it is not simply running.
QString helperStatusText(const helperclient::InstallStatus& status, bool isInstalling);

// A running helper gets the calm row; anything else, or a reinstall under way, the warm one.
HelperRowContent helperRowContent(const helperclient::InstallStatus& status, bool isInstalling);

} // namespace velmo::windows
