/*
 * Turns what is known about the background helper into a screen state, and that state into the
 * screen's full content: title, sentence, card and buttons. helperScreenState decides the state,
 * checking the Applications folder first and then the displayed install status, with the approval
 * flag as a tie-breaker. helperScreenContent is a pure function of the state and the installing
 * flag, and assembles its cards from small row and button builders. Text that names platform
 * places or steps passes through core::platformText; the other strings are used exactly as
 * written.
 */
#include "windows/onboarding/HelperScreenContent.h"

#include "core/PlatformWords.h"
#include "design/values/VelmoTheme.h"

namespace velmo::windows {

using design::Color;
using design::VelmoTheme;
using Kind = helperclient::InstallStatus::Kind;

namespace {

std::string words(std::string_view text) {
    return core::platformText(text);
}

// The only row of the welcome card.
ExplainerRow permissionRow() {
    return {"lock.shield", VelmoTheme::tealDeep,
            LookColor{VelmoTheme::mintPale.at(0.22), VelmoTheme::mintPale.at(0.45)},
            "One small permission",
            words("macOS will ask you to approve a small background helper. It only runs when "
                  "Velmo asks, and uninstalls when you move Velmo to the Trash.")};
}

// The two rows of the awaiting-approval card; the second row's tile uses the same grey at a
// different alpha for each look.
std::vector<ExplainerRow> approvalRows() {
    // The palette's orange, written out to three places.
    const Color tile = Color::srgb(241.0 / 255, 134.0 / 255, 32.0 / 255, 0.18);
    // The toolkit's grey of secondary symbols.
    const Color grey = Color::srgb(0.557, 0.557, 0.576);
    return {
        {"gearshape", VelmoTheme::orange, LookColor{tile, tile}, words("In System Settings"),
         words("Open General \u2192 Login Items & Extensions. Scroll to \"Allow in the "
               "Background\" and turn Velmo on.")},
        {"arrow.right", VelmoTheme::inkMuted, LookColor{grey.at(0.18), grey.at(0.12)},
         "Then come back here",
         "This window catches up automatically. You don't need to do anything else in Velmo."},
    };
}

// The only row of the ready card.
ExplainerRow installedRow() {
    return {"checkmark.seal", VelmoTheme::green,
            LookColor{VelmoTheme::green.at(0.20), VelmoTheme::green.at(0.22)},
            "Background helper installed",
            "Velmo can now free memory and flush caches when you press Polish."};
}

// Leaves the accessible name and hint empty, so the title serves as the button's name.
HelperButton button(std::string title, HelperAction action, bool dimmed = false) {
    HelperButton b;
    b.title = std::move(title);
    b.action = action;
    b.dimmed = dimmed;
    return b;
}

// Shared by the outsideApplications and bundleMissing problem cards; "Try again" runs the install
// itself.
std::vector<HelperButton> problemButtons() {
    return {button(words("Open Applications"), HelperAction::openApplicationsFolder),
            button("Try again", HelperAction::installHelper)};
}

HelperButton installButton(bool dimmed, HelperAction action) {
    return button("Install Helper", action, dimmed);
}

} // namespace

// Being outside Applications wins over any status. notRegistered, unknown and any unlisted kind
// all fall through to welcome.
HelperScreenState helperScreenState(bool inApplicationsFolder,
                                    const helperclient::InstallStatus& displayed,
                                    bool approvalInHand) {
    if (!inApplicationsFolder) {
        return HelperScreenState::outsideApplications;
    }
    switch (displayed.kind()) {
    case Kind::requiresApproval:
        // A requiresApproval status with no approval in hand gives welcome, not awaitingApproval.
        return approvalInHand ? HelperScreenState::awaitingApproval : HelperScreenState::welcome;
    case Kind::enabled:
        return HelperScreenState::ready;
    case Kind::notFound:
        return HelperScreenState::bundleMissing;
    case Kind::notRegistered:
    case Kind::unknown:
        break;
    }
    return HelperScreenState::welcome;
}

// secondary stays empty in every state except awaitingApproval.
HelperScreenContent helperScreenContent(HelperScreenState state, bool isInstalling) {
    HelperScreenContent c;
    c.state = state;
    switch (state) {
    case HelperScreenState::outsideApplications:
        c.title = "Almost there";
        c.sentence = words("Velmo needs to live in your Applications folder before it can install "
                           "the helper.");
        c.card = ProblemCardContent{
            words("Move Velmo to Applications"),
            {words("macOS only lets apps living in /Applications run a background helper. This "
                   "is a security guarantee, not a Velmo rule."),
             words("Drag Velmo.app from the DMG into your Applications folder, then reopen Velmo "
                   "from there.")},
            problemButtons()};
        // Installing cannot work from here; the card's "Try again" still tries.
        c.primary = installButton(true, HelperAction::none);
        break;
    case HelperScreenState::awaitingApproval:
        c.title = "Waiting for approval";
        c.sentence = words("System Settings just opened. Toggle Velmo on, then come back.");
        c.card =
            ExplainerCardContent{approvalRows(), StatusTone::waiting, "Waiting for approval\u2026"};
        c.secondary = HelperButton{words("Open Settings again"),
                                   HelperAction::openApproval,
                                   false,
                                   {},
                                   words("Reopens the System Settings Login Items pane if you "
                                         "closed it")};
        // Always dimmed with the none action; it carries its own accessible name and hint, unlike
        // the other primaries.
        c.primary = {"Waiting\u2026", HelperAction::none, true, "Waiting for helper approval",
                     words("Toggle Velmo on in System Settings to continue")};
        break;
    case HelperScreenState::ready:
        c.title = "All set up";
        c.sentence = "Velmo's helper is approved and ready. Continue to finish setting up.";
        c.card =
            ExplainerCardContent{{installedRow()}, StatusTone::good, "Helper is set up and ready."};
        c.primary = button("Continue", HelperAction::finishHelperStep);
        break;
    case HelperScreenState::bundleMissing:
        c.title = "Almost there";
        c.sentence = words("macOS couldn't find the helper inside the app bundle.");
        c.card = ProblemCardContent{
            "Helper bundle missing",
            {words("macOS couldn't find the helper inside the Velmo app bundle. This usually "
                   "means the DMG copy was interrupted or the app got moved while open."),
             words("Quit Velmo, drag a fresh copy from the DMG into your Applications folder, and "
                   "reopen it from there.")},
            problemButtons()};
        // Dims only while an install is running, as the welcome state's button does.
        c.primary = installButton(isInstalling, HelperAction::installHelper);
        break;
    case HelperScreenState::welcome:
        c.title = "Welcome to Velmo";
        c.sentence = words("Velmo polishes your Mac when things slow down, frees memory and "
                           "flushes caches in seconds to make your Mac feel new again.");
        c.card = ExplainerCardContent{
            {permissionRow()}, StatusTone::neutral, "Helper not installed yet."};
        c.primary = installButton(isInstalling, HelperAction::installHelper);
        break;
    }
    return c;
}

// neutral, and any value not listed, falls to inkFaint.
Color toneColor(StatusTone tone) {
    switch (tone) {
    case StatusTone::waiting:
        return VelmoTheme::orange;
    case StatusTone::good:
        return VelmoTheme::green;
    case StatusTone::neutral:
        break;
    }
    return VelmoTheme::inkFaint;
}

} // namespace velmo::windows
