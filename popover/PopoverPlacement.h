#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace velmo::popover {

// What the popover is placed by.
struct PlacementInput {
    // The tray item's geometry, when the toolkit knows it.
    std::optional<QRect> trayGeometry;
    // The pointer; trusted only in an X11 session.
    std::optional<QPoint> pointer;
    bool waylandSession = false;
    // The screen the anchor is on, whole and less its panels.
    QRect screenGeometry;
    QRect availableGeometry;
};

struct Placement {
    QRect frame;
    // True when the panel is above, so the popover hangs down and grows downward.
    bool growsDown = true;
    bool operator==(const Placement&) const = default;
};

// Where the popover of `size` goes: under (or over) the tray item when its geometry is known;
// else at the pointer in an X11 session; else, in a Wayland session where the pointer is stale
// after a click on the panel, at the right end of the edge the panel takes from the screen.
// Always inside the available geometry, and growing away from the panel.
Placement placePopover(const PlacementInput& input, QSize size);

} // namespace velmo::popover
