#include "design/EdgeGlowController.h"

#include "design/EdgeBands.h"

namespace velmo::design {

namespace {
constexpr std::string_view kLogCategory = "edge-glow";
}

EdgeGlowController::EdgeGlowController(Kit& kit, platform::Compositor& compositor,
                                       platform::Screens& screens,
                                       platform::RunningAppRegistry& apps)
    : kit_(&kit), screens_(&screens), apps_(&apps), state_(kit.clock),
      host_(compositor, screens, kLogCategory,
            [this](OverlayWindow& window) { return new EdgeGlowView(*kit_, state_, &window); }) {
    state_.setOnChange([this] { stateChanged(); });
    host_.setOnCompositorChange([this](bool running) { compositorChanged(running); });
}

EdgeGlowController::~EdgeGlowController() {
    // The state's last changes must not reach a half-destroyed controller.
    state_.setOnChange({});
}

EdgeGlowView* EdgeGlowController::view() const {
    return window() ? static_cast<EdgeGlowView*>(window()->content()) : nullptr;
}

void EdgeGlowController::enable(runtime::Published<double>& ring,
                                runtime::Published<double>& calm) {
    if (enabled_) {
        return;
    }
    enabled_ = true;
    makeWindow();
    bindState(ring, calm);
    observeScreenChanges();
}

void EdgeGlowController::stop() {
    enabled_ = false;
    cancellables_.clear();
    observers_.clear();
    repositionStep_.cancel();
    hide();
    host_.drop();
    refused_ = false;
}

void EdgeGlowController::makeWindow() {
    // A glow fading out is not mapped again only to fade (a compositor back during the fade).
    if (!enabled_ || refused_ || host_.mapped() || !state_.wantsToShow() ||
        qAlpha(state_.drawn()) == 0) {
        return;
    }
    if (host_.show()) {
        state_.setBreathing(true);
    } else {
        refused_ = true;
    }
}

void EdgeGlowController::bindState(runtime::Published<double>& ring,
                                   runtime::Published<double>& calm) {
    cancellables_.add(ring.subscribe([this](const double& p) {
        refused_ = false;
        state_.setProgress(p);
        makeWindow();
    }));
    cancellables_.add(calm.subscribe([this](const double& k) { state_.setCalm(k); }));
    state_.setProgress(ring.get());
    state_.setCalm(calm.get());
}

void EdgeGlowController::observeScreenChanges() {
    observers_.add(screens_->observe([this] {
        refused_ = false;
        makeWindow();
        scheduleReposition();
    }));
    observers_.add(apps_->observe([this](const platform::AppEvent& e) {
        // The screen under the pointer may have changed with the active application.
        if (e.kind == platform::AppEventKind::activated) {
            scheduleReposition();
        }
    }));
}

void EdgeGlowController::scheduleReposition() {
    repositionStep_ =
        kit_->clock.scheduler().after(runtime::Duration::zero(), [this] { reposition(); });
}

void EdgeGlowController::reposition() {
    if (enabled_) {
        host_.reposition();
    }
}

void EdgeGlowController::stateChanged() {
    const bool draws = qAlpha(state_.drawn()) > 0;
    if (draws) {
        makeWindow();
    }
    if (auto* v = view()) {
        v->refresh();
    }
    breathe();
    if (!draws) {
        hide();
    }
}

void EdgeGlowController::compositorChanged(bool running) {
    if (!running) {
        // The host has taken the window down; it stays down, breathing nothing, until a
        // compositor comes back.
        refused_ = true;
        hide();
        return;
    }
    refused_ = false;
    makeWindow();
}

void EdgeGlowController::breathe() {
    OverlayWindow* w = window();
    const QRgb shown = state_.drawn();
    if (w == nullptr || shown == breathShown_) {
        return;
    }
    breathShown_ = shown;
    w->setWindowOpacity(state_.breath());
}

void EdgeGlowController::hide() {
    host_.hide();
    state_.setBreathing(false);
    breathShown_ = 0; // the next showing sets its own opacity, whatever this one ended on
}

} // namespace velmo::design
