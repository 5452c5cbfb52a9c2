#pragma once

#include "design/values/Color.h"
#include "windows/common/LookColor.h"

#include <string>

namespace velmo::windows {

// The tone of an explainer card's status line, shown by the colour of its dot.
enum class StatusTone { neutral, waiting, good };

design::Color toneColor(StatusTone tone);

// One row of an explainer card: a tinted tile with a symbol, a title and its explanation.
struct ExplainerRow {
    std::string icon; // the symbol's name
    design::Color iconColor;
    LookColor iconBackground;
    std::string title;
    std::string body;

    bool operator==(const ExplainerRow&) const = default;
};

} // namespace velmo::windows
