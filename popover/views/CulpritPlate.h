#pragma once

#include "design/Kit.h"

namespace velmo::popover {

// The glass plate of the culprit row: white 0.5 (dark 0.08) in a 10-point rounded rectangle,
// edged inside with a 0.6-point line. It holds the sentence and the quit question.
class CulpritPlate final : public design::KitWidget {
public:
    explicit CulpritPlate(design::Kit& kit, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace velmo::popover
