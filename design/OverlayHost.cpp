#include "design/OverlayHost.h"

#include "runtime/Log.h"

#include <string>

namespace velmo::design {

OverlayHost::OverlayHost(platform::Compositor& compositor, platform::Screens& screens,
                         std::string_view logCategory, ContentFactory makeContent)
    : compositor_(&compositor), screens_(&screens), category_(logCategory),
      makeContent_(std::move(makeContent)),
      compositorWatch_(compositor.observe([this](bool running) { compositorChanged(running); })) {}

OverlayHost::~OverlayHost() = default;

std::optional<QRect> OverlayHost::usableScreen() {
    const auto screen = screens_->current();
    if (!screen || screen->geometry.isEmpty()) {
        return std::nullopt;
    }
    return screen->geometry;
}

void OverlayHost::report(std::string_view why) {
    if (!reported_) {
        reported_ = true;
        runtime::Log::info(category_, std::string("overlay not shown: ") + std::string(why));
    }
}

bool OverlayHost::show() {
    if (!compositor_->running()) {
        // The compositor probe also answers no without an X11 display (Wayland, offscreen).
        report("no X11 display or no compositing manager");
        return false;
    }
    const auto geometry = usableScreen();
    if (!geometry) {
        report("no screen");
        return false;
    }
    if (!window_) {
        window_ = std::make_unique<OverlayWindow>();
        window_->setContent(makeContent_(*window_));
    }
    reported_ = false;
    window_->showOn(*geometry);
    return true;
}

void OverlayHost::hide() {
    if (window_ && window_->isVisible()) {
        window_->hide();
    }
}

void OverlayHost::setOnCompositorChange(std::function<void(bool running)> fn) {
    onCompositorChange_ = std::move(fn);
}

void OverlayHost::compositorChanged(bool running) {
    if (!running && mapped()) {
        report("the compositing manager has gone");
        hide();
    }
    if (onCompositorChange_) {
        onCompositorChange_(running);
    }
}

void OverlayHost::drop() {
    hide();
    window_.reset();
}

void OverlayHost::reposition() {
    if (!mapped()) {
        return;
    }
    if (const auto geometry = usableScreen()) {
        window_->place(*geometry);
    }
}

bool OverlayHost::mapped() const {
    return window_ && window_->isVisible();
}

} // namespace velmo::design
