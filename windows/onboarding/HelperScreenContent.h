#pragma once

#include "helperclient/InstallStatus.h"
#include "windows/onboarding/OnboardingCardTypes.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmo::windows {

// The five situations the helper screen explains, in the order they are decided.
enum class HelperScreenState {
    outsideApplications,
    awaitingApproval,
    ready,
    bundleMissing,
    welcome
};

// What a button of the helper screen does; the screen's model carries it out.
enum class HelperAction {
    none,
    installHelper,
    openApplicationsFolder,
    openApproval,
    finishHelperStep
};

struct HelperButton {
    std::string title;
    HelperAction action = HelperAction::none;
    // A dimmed primary button is also disabled; secondary buttons never are.
    bool dimmed = false;
    // Empty: the title names the button.
    std::string accessibleName;
    std::string accessibleHint;

    bool operator==(const HelperButton&) const = default;
};

struct ExplainerCardContent {
    std::vector<ExplainerRow> rows;
    StatusTone tone = StatusTone::neutral;
    std::string status;

    bool operator==(const ExplainerCardContent&) const = default;
};

struct ProblemCardContent {
    std::string title;
    std::vector<std::string> steps;
    std::vector<HelperButton> buttons;

    bool operator==(const ProblemCardContent&) const = default;
};

// Everything the helper screen shows in one state, with the platform's words already in place.
struct HelperScreenContent {
    HelperScreenState state = HelperScreenState::welcome;
    std::string title;
    std::string sentence;
    std::variant<ExplainerCardContent, ProblemCardContent> card;
    // The bottom row: an optional secondary button on the leading side, the primary on the
    // trailing side.
    std::optional<HelperButton> secondary;
    HelperButton primary;

    // What is announced when the screen comes to this state: the title, ". ", the sentence.
    std::string announcement() const { return title + ". " + sentence; }

    bool operator==(const HelperScreenContent&) const = default;
};

// The state for a displayed status. Awaiting approval needs an approval in hand: a user outside
// the helper's group reads as awaiting approval before anything was asked, and would otherwise
// be told to wait for a prompt that never opened; without one that status welcomes the user, and
// "Install Helper" ends in the prompt. `approvalInHand` is true when the preview supplied the
// status or a prompt was started in this run.
HelperScreenState helperScreenState(bool inApplicationsFolder,
                                    const helperclient::InstallStatus& displayed,
                                    bool approvalInHand);

// The titles, texts, card and buttons of a state. `isInstalling` dims "Install Helper" while an
// install started from the screen runs.
HelperScreenContent helperScreenContent(HelperScreenState state, bool isInstalling);

} // namespace velmo::windows
