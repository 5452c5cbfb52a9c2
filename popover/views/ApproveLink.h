#pragma once

#include "popover/views/InlineButtons.h"

namespace velmo::popover {

// "Approve Helper": a capsule that is always filled (white 0.5, dark 0.08), a little firmer under
// the pointer, with the soft title of the quiet button.
class ApproveLink final : public InlineButton {
public:
    ApproveLink(design::Kit& kit, std::function<void()> action, QWidget* parent = nullptr);
    design::Color fillColor(double hover) const override;
    design::Color titleColor() const override;
};

} // namespace velmo::popover
