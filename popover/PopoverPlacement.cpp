/*
 * Works out where the popover window goes. It picks an anchor (the tray icon's rectangle, else the
 * pointer outside Wayland, else the panel edge) and whether the panel lies above. It then centres
 * the window on the anchor horizontally and clamps it into the available area.
 */
#include "popover/PopoverPlacement.h"

#include <algorithm>

namespace velmo::popover {
namespace {

struct Anchor {
    QRect rect;
    bool panelAbove;
};

// The side the available geometry gives up the most of is where the panel sits.
Anchor panelEdgeAnchor(const QRect& screen, const QRect& avail) {
    // Example: on a 1080-high screen whose available area runs from 32 to 1079, top is 32 and
    // bottom 0, so the anchor sits at 31 and panelAbove is true; a tie also counts as above.
    const int top = avail.top() - screen.top();
    const int bottom = screen.bottom() - avail.bottom();
    if (bottom > top) {
        return {QRect(avail.right(), avail.bottom() + 1, 1, 1), false};
    }
    return {QRect(avail.right(), avail.top() - 1, 1, 1), true};
}

std::optional<Anchor> anchorFor(const PlacementInput& in) {
    const int middle = in.screenGeometry.center().y();
    if (in.trayGeometry && !in.trayGeometry->isEmpty()) {
        return Anchor{*in.trayGeometry, in.trayGeometry->center().y() <= middle};
    }
    if (!in.waylandSession && in.pointer) {
        return Anchor{QRect(*in.pointer, QSize(1, 1)), in.pointer->y() <= middle};
    }
    if (in.waylandSession) {
        return panelEdgeAnchor(in.screenGeometry, in.availableGeometry);
    }
    return std::nullopt;
}

} // namespace

Placement placePopover(const PlacementInput& in, QSize size) {
    const QRect& avail = in.availableGeometry;
    // With no tray rectangle, no pointer and no Wayland session, the panel-edge guess is used as
    // well.
    const auto anchor = anchorFor(in).value_or(panelEdgeAnchor(in.screenGeometry, avail));
    // The size shrinks to the available area, so the clamps below always have a valid range.
    const int w = std::min(size.width(), avail.width());
    const int h = std::min(size.height(), avail.height());
    const int x = std::clamp(anchor.rect.center().x() - w / 2, avail.left(), avail.right() - w + 1);
    // With the panel above, the window starts just under the anchor; otherwise it ends just above
    // it.
    int y = anchor.panelAbove ? anchor.rect.bottom() + 1 : anchor.rect.top() - h;
    y = std::clamp(y, avail.top(), avail.bottom() - h + 1);
    return {QRect(x, y, w, h), anchor.panelAbove};
}

} // namespace velmo::popover
