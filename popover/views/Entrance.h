#pragma once

#include "design/PresenceFade.h"
#include "design/values/Animation.h"

#include <functional>
#include <optional>

namespace velmo::popover {

// A piece of the popover that comes and goes: it fades while it slides in from its edge, or back
// out to it, by its own height; on its way out it takes no clicks, once gone it is hidden, and
// its owner is told at each step so that what lies beneath moves with it.
class Entrance {
public:
    enum class Edge { top, bottom };

    Entrance(design::AnimationClock& clock, QWidget& piece, Edge edge, bool shown,
             std::function<void()> onStep);

    // Comes or goes with `animation`, or at once without one; a repeated word changes nothing.
    void present(bool shown, const std::optional<design::Animation>& animation);
    bool shown() const { return fade_.target() > 0; }
    double presence() const { return fade_.presence(); }
    // How far from its place it is drawn, for a piece `height` high.
    int offset(int height) const;

private:
    void move(double to, const std::optional<design::Animation>& animation);

    QWidget* piece_;
    Edge edge_;
    design::PresenceFade fade_;
};

} // namespace velmo::popover
