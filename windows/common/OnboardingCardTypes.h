#pragma once

#include "design/Color.h"

#include <string>

namespace velmo::windows {

// A colour that differs between the dark and the light look.
struct LookColor {
    design::Color dark;
    design::Color light;

    constexpr design::Color pick(bool isDark) const { return isDark ? dark : light; }
    bool operator==(const LookColor&) const = default;
};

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
