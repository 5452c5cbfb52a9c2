#pragma once

#include "design/OverlayWindow.h"
#include "platform/Compositor.h"
#include "platform/Screens.h"

#include <functional>
#include <memory>
#include <string_view>

namespace velmo::design {

// Owns one overlay window and decides when it may be mapped: only while a compositing manager
// runs and a screen with an area exists. Without a compositor a translucent window paints the
// screen black, so each show asks whether one runs, and a mapped window is hidden the moment the
// display reports that it has gone (a window that only breathes its opacity never repaints, and
// nothing else would ask). The window is made at the first show that can happen, and each show
// places it on the current screen's whole geometry.
class OverlayHost {
public:
    using ContentFactory = std::function<QWidget*(OverlayWindow& window)>;

    OverlayHost(platform::Compositor& compositor, platform::Screens& screens,
                std::string_view logCategory, ContentFactory makeContent);
    ~OverlayHost();
    OverlayHost(const OverlayHost&) = delete;
    OverlayHost& operator=(const OverlayHost&) = delete;

    // Told of every coming and going of a compositor, after a mapped window has been hidden
    // for one that went; the owner shows its window again when one comes back and it is still
    // due.
    void setOnCompositorChange(std::function<void(bool running)> fn);

    // Maps the window; false when it cannot be, which is logged once until a show succeeds.
    bool show();
    void hide();
    // Hides and destroys the window.
    void drop();
    // Moves a mapped window onto the current screen; never makes or maps one.
    void reposition();

    bool mapped() const;
    OverlayWindow* window() const { return window_.get(); }

private:
    std::optional<QRect> usableScreen();
    void report(std::string_view why);
    void compositorChanged(bool running);

    platform::Compositor* compositor_;
    platform::Screens* screens_;
    std::string_view category_;
    ContentFactory makeContent_;
    std::unique_ptr<OverlayWindow> window_;
    bool reported_ = false;
    std::function<void(bool)> onCompositorChange_;
    // Last, so the news stops before anything it would touch is gone.
    runtime::Subscription compositorWatch_;
};

} // namespace velmo::design
