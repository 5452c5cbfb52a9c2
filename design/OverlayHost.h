#pragma once

#include "design/OverlayWindow.h"
#include "platform/Compositor.h"
#include "platform/Screens.h"

#include <functional>
#include <memory>
#include <string_view>

namespace velmo::design {

// Owns one overlay window and decides when it may be mapped: only while a compositing manager
// runs (asked at every show: without one a translucent window paints the screen black) and a
// screen with an area exists. The window is made at the first show that can happen, and each
// show places it on the current screen's whole geometry.
class OverlayHost {
public:
    using ContentFactory = std::function<QWidget*(OverlayWindow& window)>;

    OverlayHost(platform::Compositor& compositor, platform::Screens& screens,
                std::string_view logCategory, ContentFactory makeContent);
    ~OverlayHost();
    OverlayHost(const OverlayHost&) = delete;
    OverlayHost& operator=(const OverlayHost&) = delete;

    // Maps the window; false when it cannot be, which is logged once until a show succeeds.
    bool show();
    void hide();
    // For a mapped window about to be repainted: hides it when the compositor has gone, since
    // without one the window would turn the screen black. False then.
    bool keepIfComposited();
    // Hides and destroys the window.
    void drop();
    // Moves a mapped window onto the current screen; never makes or maps one.
    void reposition();

    bool mapped() const;
    OverlayWindow* window() const { return window_.get(); }

private:
    std::optional<QRect> usableScreen();
    void report(std::string_view why);

    platform::Compositor* compositor_;
    platform::Screens* screens_;
    std::string_view category_;
    ContentFactory makeContent_;
    std::unique_ptr<OverlayWindow> window_;
    bool reported_ = false;
};

} // namespace velmo::design
