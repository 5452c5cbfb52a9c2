#pragma once

#include "design/values/Animation.h"
#include "monitor/RingState.h"
#include "popover/CulpritFormatter.h"

#include <functional>
#include <optional>
#include <string>

namespace velmo::popover {

// Whether the popover's content shows or is faded out (still laid out, only transparent).
enum class PresentationPhase { visible, folded };

// The popover's own state: what its views draw besides the services' published values. It
// lives as long as the popover's model, so an outcome still set shows again when the popover
// reopens. The model and the Polish action write it; views only read it.
//
// Animated fields are AnimatedValues: logic reads target(), painting reads value(). Other fields
// say with which animation their latest change should be eased by what is drawn from them (none:
// it was set outright).
class PopoverState {
public:
    explicit PopoverState(design::AnimationClock& clock);
    PopoverState(const PopoverState&) = delete;
    PopoverState& operator=(const PopoverState&) = delete;

    // Called inside every change, also on each frame of a moving value. The model's alone.
    void setOnChange(std::function<void()> fn) { onChange_ = std::move(fn); }

    // A Polish runs: from an accepted tap to the end of its run.
    bool isReleasing() const { return isReleasing_; }
    void setReleasing(bool releasing);

    // The ring value drawn, 0...1: it follows the monitor, except while a Polish runs.
    const design::AnimatedValue& animatedProgress() const { return animatedProgress_; }
    design::AnimatedValue& animatedProgress() { return animatedProgress_; }

    // The ring state drawn; follows the monitor like the value.
    monitor::RingState animatedState() const { return animatedState_; }
    const std::optional<design::Animation>& animatedStateAnimation() const {
        return animatedStateAnimation_;
    }
    void setAnimatedState(monitor::RingState state,
                          std::optional<design::Animation> animation = std::nullopt);

    // The ring's scale during the celebration: 1, 1.08, back to 1.
    const design::AnimatedValue& celebrationScale() const { return celebrationScale_; }
    design::AnimatedValue& celebrationScale() { return celebrationScale_; }

    // The outcome of the last Polish: its sentence replaces the headline while set; the
    // percentage of used memory it freed shows under it, only ever 2 or more.
    const std::optional<std::string>& postClearSentence() const { return postClearSentence_; }
    std::optional<int> postClearPercentage() const { return postClearPercentage_; }
    const std::optional<design::Animation>& outcomeAnimation() const { return outcomeAnimation_; }
    void setOutcome(std::optional<std::string> sentence, std::optional<int> percentage,
                    std::optional<design::Animation> animation = std::nullopt);

    // The pointer is over the ring.
    bool hovered() const { return hovered_; }
    void setHovered(bool hovered);

    PresentationPhase presentationPhase() const { return presentationPhase_; }
    void setPresentationPhase(PresentationPhase phase);

    // The app whose quit the culprit row is asking about.
    const std::optional<CulpritApp>& confirmingQuit() const { return confirmingQuit_; }
    const std::optional<design::Animation>& confirmingQuitAnimation() const {
        return confirmingQuitAnimation_;
    }
    void setConfirmingQuit(std::optional<CulpritApp> app,
                           std::optional<design::Animation> animation = std::nullopt);

    // Handed to the aurora field: each raise plays its clear ceremony once.
    int auroraClearTrigger() const { return auroraClearTrigger_; }
    void raiseAuroraClearTrigger();

private:
    void changed();

    std::function<void()> onChange_;
    bool isReleasing_ = false;
    design::AnimatedValue animatedProgress_;
    monitor::RingState animatedState_ = monitor::RingState::healthy;
    std::optional<design::Animation> animatedStateAnimation_;
    design::AnimatedValue celebrationScale_;
    std::optional<std::string> postClearSentence_;
    std::optional<int> postClearPercentage_;
    std::optional<design::Animation> outcomeAnimation_;
    bool hovered_ = false;
    PresentationPhase presentationPhase_ = PresentationPhase::folded;
    std::optional<CulpritApp> confirmingQuit_;
    std::optional<design::Animation> confirmingQuitAnimation_;
    int auroraClearTrigger_ = 0;
};

} // namespace velmo::popover
