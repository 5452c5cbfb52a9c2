/*
 * Gives the Approve Helper capsule its colours in the current look: a fill that firms under the
 * pointer and a muted title.
 */
#include "popover/views/ApproveLink.h"

#include "popover/PopoverModel.h"

namespace velmo::popover {

using design::Color;

ApproveLink::ApproveLink(design::Kit& kit, std::function<void()> action, QWidget* parent)
    : InlineButton(kit, QString::fromUtf8(PopoverModel::kApproveHelperText), design::Weight::medium,
                   10, std::move(action), parent) {}

Color ApproveLink::fillColor(double hover) const {
    // Hover from 0 to 1 takes the fill from 0.5 to 0.7 in the light look, and from 0.08 to 0.12 in
    // the dark.
    return isDark() ? Color::white(0.08 + 0.04 * hover) : Color::white(0.5 + 0.2 * hover);
}

Color ApproveLink::titleColor() const {
    return isDark() ? Color::white(0.66) : design::VelmoTheme::inkSecondary;
}

} // namespace velmo::popover
