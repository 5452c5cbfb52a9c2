/*
 * Keeps the popover's own drawn state and passes every change to one callback. Each setter
 * compares with the stored value and calls changed() only when something differs, so writing the
 * same value again stays silent. The two animated values report their own per-frame changes
 * through that same path.
 */
#include "popover/PopoverState.h"

namespace velmo::popover {

PopoverState::PopoverState(design::AnimationClock& clock)
    : animatedProgress_(clock, 0), celebrationScale_(clock, 1) {
    // Every frame of a moving ring value or celebration scale reaches the model's callback just as
    // a setter's change does.
    animatedProgress_.setOnChange([this] { changed(); });
    celebrationScale_.setOnChange([this] { changed(); });
}

void PopoverState::changed() {
    // With no callback set, a change is only stored.
    if (onChange_) {
        onChange_();
    }
}

void PopoverState::setReleasing(bool releasing) {
    if (isReleasing_ != releasing) {
        isReleasing_ = releasing;
        changed();
    }
}

void PopoverState::setAnimatedState(monitor::RingState state,
                                    std::optional<design::Animation> animation) {
    // The animation is stored only along with a new state: the same state passed with another
    // animation changes nothing.
    if (animatedState_ != state) {
        animatedState_ = state;
        animatedStateAnimation_ = animation;
        changed();
    }
}

void PopoverState::setOutcome(std::optional<std::string> sentence, std::optional<int> percentage,
                              std::optional<design::Animation> animation) {
    // Equality covers the sentence and percentage only, so the same outcome set again with another
    // animation keeps the old animation and notifies no one.
    if (postClearSentence_ != sentence || postClearPercentage_ != percentage) {
        postClearSentence_ = std::move(sentence);
        postClearPercentage_ = percentage;
        outcomeAnimation_ = animation;
        changed();
    }
}

void PopoverState::setHovered(bool hovered) {
    if (hovered_ != hovered) {
        hovered_ = hovered;
        changed();
    }
}

void PopoverState::setPresentationPhase(PresentationPhase phase) {
    if (presentationPhase_ != phase) {
        presentationPhase_ = phase;
        changed();
    }
}

void PopoverState::setConfirmingQuit(std::optional<CulpritApp> app,
                                     std::optional<design::Animation> animation) {
    if (confirmingQuit_ != app) {
        confirmingQuit_ = std::move(app);
        confirmingQuitAnimation_ = animation;
        changed();
    }
}

// Unlike the setters this has no equality guard: each raise bumps the counter (1, then 2, …), so
// every raise is a distinct value.
void PopoverState::raiseAuroraClearTrigger() {
    ++auroraClearTrigger_;
    changed();
}

} // namespace velmo::popover
