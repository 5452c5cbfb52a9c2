#pragma once

#include "runtime/Subscription.h"

#include <QRect>
#include <functional>
#include <optional>

namespace velmo::platform {

struct ScreenInfo {
    QRect geometry;
    // Less the panels and docks the desktop reserves.
    QRect availableGeometry;
    double devicePixelRatio = 1.0;

    bool operator==(const ScreenInfo&) const = default;
};

// The screens the app draws on.
class Screens {
public:
    virtual ~Screens() = default;
    // The screen under the pointer, else the primary one; none without a screen.
    virtual std::optional<ScreenInfo> current() = 0;
    // Called on a later pass after a screen comes, goes or changes its geometry.
    virtual runtime::Subscription observe(std::function<void()> changed) = 0;
};

} // namespace velmo::platform
