#include "core/StateKeys.h"
#include "platform/ServiceRegistry.h"
#include "tests/windows/onboarding/OnboardingRig.h"
#include "windows/common/CompanionWindow.h"
#include "windows/onboarding/HelperScreenView.h"
#include "windows/onboarding/OnboardingButtons.h"
#include "windows/onboarding/OnboardingDoneView.h"
#include "windows/onboarding/PreviewPickerBar.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace velmo::windows {
namespace {

using namespace std::chrono_literals;
using platform::ServiceRegistry;
using Step = core::OnboardingFlowState::Step;

// Windows and screens Qt deletes on a later pass of its loop.
void deleteLater() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct OnboardingWindow : testing::OnboardingRig {
    std::unique_ptr<OnboardingWindowController> controller;

    void SetUp() override {
        setStatus(ServiceRegistry::kEnabled);
        controller = std::make_unique<OnboardingWindowController>(controllerDeps());
    }
    void TearDown() override {
        controller.reset();
        deleteLater();
    }
    void setFlags(bool completed, bool seen) {
        machine.defaultsFake.set(core::kHasCompletedOnboardingKey, completed);
        machine.defaultsFake.set(core::kHasSeenDoneScreenKey, seen);
    }
    CompanionWindow* window() const { return controller->window(); }
    template <class Screen> Screen* screen() const {
        return window() ? dynamic_cast<Screen*>(window()->content()) : nullptr;
    }
};

// A fresh user: a decorated window titled "Velmo" with a close button only, fixed in size, on
// the helper screen. The step's first delivery builds the screen once more, and only the screen
// that stays announces.
TEST_F(OnboardingWindow, AFreshUserGetsTheHelperScreenInAVelmoWindow) {
    controller->show();
    ASSERT_TRUE(controller->hasOpenWindow());
    CompanionWindow* w = window();
    EXPECT_EQ(w->windowTitle(), "Velmo");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->size(), QSize(460, 600));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    const auto flags = w->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::FramelessWindowHint);
    // The window holds the focus, not its first button: Return is the window's to give.
    EXPECT_EQ(w->focusWidget(), w);

    QPointer<QWidget> first = w->content();
    ASSERT_NE(screen<HelperScreenView>(), nullptr);
    sched.runPending();
    EXPECT_NE(w->content(), first.data()) << "the current step rebuilt the screen";
    ASSERT_NE(screen<HelperScreenView>(), nullptr);
    EXPECT_EQ(screen<HelperScreenView>()->previewBar(), nullptr);
    EXPECT_EQ(announced(),
              std::vector<std::string>{"All set up. Velmo's helper is approved and ready. "
                                       "Continue to finish setting up."});
    deleteLater();
    EXPECT_TRUE(first.isNull()) << "the replaced screen is deleted on a later pass";
}

// show() on an open window only brings it forward, restored if it was minimised; the screen
// stays unless the step changed.
TEST_F(OnboardingWindow, ShowingAnOpenWindowBringsItForward) {
    controller->show();
    sched.runPending();
    CompanionWindow* w = window();
    QWidget* shown = w->content();
    controller->show();
    sched.runPending();
    EXPECT_EQ(window(), w);
    EXPECT_EQ(w->content(), shown);
    EXPECT_TRUE(w->isVisible());

    // Minimised by the user: it comes back, else the tray's click would seem to do nothing.
    w->showMinimized();
    ASSERT_TRUE(w->isMinimized());
    controller->show();
    EXPECT_EQ(window(), w);
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isVisible());

    // The flags changed behind its back: the refresh moves the step, and the screen follows.
    setFlags(true, false);
    controller->show();
    sched.runPending();
    EXPECT_EQ(window(), w);
    EXPECT_NE(screen<OnboardingDoneView>(), nullptr);
}

// Finished onboarding closes an open window and opens none.
TEST_F(OnboardingWindow, ShowingWhenFinishedClosesAndOpensNothing) {
    controller->show();
    sched.runPending();
    QPointer<CompanionWindow> w = window();
    setFlags(true, true);
    controller->show();
    EXPECT_FALSE(controller->hasOpenWindow());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w.isNull()) << "deleted later, never at once";
    deleteLater();
    EXPECT_TRUE(w.isNull());
    controller->show();
    EXPECT_FALSE(controller->hasOpenWindow());
}

// The done screen was confirmed in an earlier run: "Continue" ends onboarding and the window
// closes without showing the done screen.
TEST_F(OnboardingWindow, ContinueWithTheDoneScreenSeenClosesStraightAway) {
    machine.defaultsFake.set(core::kHasSeenDoneScreenKey, true);
    controller->show();
    sched.runPending();
    auto* helperScreen = screen<HelperScreenView>();
    ASSERT_NE(helperScreen, nullptr);
    QTest::mouseClick(&helperScreen->primaryButton(), Qt::LeftButton, {},
                      helperScreen->primaryButton().frameRect().center().toPoint());
    EXPECT_EQ(flow.step.get(), Step::finished);
    sched.runPending();
    EXPECT_FALSE(controller->hasOpenWindow());
}

// The whole road: helper → Continue → done → Return → finished, the window closed, both flags
// stored.
TEST_F(OnboardingWindow, ContinueThenReturnFinishesOnboarding) {
    controller->show();
    sched.runPending();
    auto* helperScreen = screen<HelperScreenView>();
    ASSERT_NE(helperScreen, nullptr);
    helperScreen->model().perform(HelperAction::finishHelperStep);
    sched.runPending();
    auto* done = screen<OnboardingDoneView>();
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(window()->hasDefaultAction());

    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_TRUE(machine.defaultsFake.boolValue(core::kHasSeenDoneScreenKey).value_or(false));
    sched.runPending();
    EXPECT_TRUE(flow.isFinished());
    EXPECT_FALSE(controller->hasOpenWindow());
}

// Enter does what Return does; a screen without a default button ignores both.
TEST_F(OnboardingWindow, EnterPressesStartUsingVelmoAndNothingElse) {
    controller->show();
    sched.runPending();
    EXPECT_FALSE(window()->hasDefaultAction());
    QTest::keyClick(window(), Qt::Key_Return);
    sched.runPending();
    EXPECT_EQ(flow.step.get(), Step::helper);

    setFlags(true, false);
    flow.refreshStep();
    sched.runPending();
    ASSERT_NE(screen<OnboardingDoneView>(), nullptr);
    QTest::keyClick(window(), Qt::Key_Enter, Qt::KeypadModifier);
    sched.runPending();
    EXPECT_TRUE(flow.isFinished());
    EXPECT_FALSE(controller->hasOpenWindow());
}

// Closing with the close button forgets the window and keeps the step; the next show() opens a
// new window at the same step.
TEST_F(OnboardingWindow, TheCloseButtonKeepsTheStepAndAShowReopensIt) {
    setFlags(true, false);
    controller->show();
    sched.runPending();
    QPointer<CompanionWindow> first = window();
    first->close();
    EXPECT_FALSE(controller->hasOpenWindow());
    EXPECT_EQ(flow.step.get(), Step::done);
    EXPECT_FALSE(first.isNull());
    deleteLater();
    EXPECT_TRUE(first.isNull());

    // A step assigned while no window is open opens none.
    flow.step.set(Step::done);
    sched.runPending();
    EXPECT_FALSE(controller->hasOpenWindow());

    controller->show();
    ASSERT_TRUE(controller->hasOpenWindow());
    EXPECT_NE(screen<OnboardingDoneView>(), nullptr);
}

// The preview: the picked step's screen; the first delivery of the pick rebuilds nothing, later
// picks rebuild while the preview is on and never after it ended.
TEST_F(OnboardingWindow, ThePreviewShowsThePickedStep) {
    setFlags(true, true);
    flow.previewForce = true;
    controller->show();
    sched.runPending();
    auto* helperScreen = screen<HelperScreenView>();
    ASSERT_NE(helperScreen, nullptr);
    PreviewPickerBar* bar = helperScreen->previewBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->shownStep(), Step::helper);
    EXPECT_TRUE(bar->statusMenuShown());
    EXPECT_EQ(bar->statusMenuText(), "");
    QWidget* shown = window()->content();
    sched.runPending();
    EXPECT_EQ(window()->content(), shown);

    // Picking "Done" in the bar shows the done screen, without a bar.
    QTest::mouseClick(bar->segments()[1], Qt::LeftButton);
    sched.runPending();
    auto* done = screen<OnboardingDoneView>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(flow.step.get(), Step::helper);

    // The done screen's button ends the preview: nothing stored, the window closes.
    const int writes = machine.defaultsFake.writeCount();
    done->startUsingVelmo();
    EXPECT_FALSE(flow.previewForce);
    sched.runPending();
    EXPECT_FALSE(controller->hasOpenWindow());
    EXPECT_EQ(machine.defaultsFake.writeCount(), writes);

    // A pick after the preview ended rebuilds nothing, and the stored flags rule again.
    preview.selectedStep.set(Step::helper);
    sched.runPending();
    flow.refreshStep();
    EXPECT_TRUE(flow.isFinished());
}

// In the preview, "Continue" assigns `done` again and again; each assignment rebuilds the
// window, which goes on showing the picked step.
TEST_F(OnboardingWindow, ContinueInThePreviewRebuildsThePickedScreen) {
    flow.previewForce = true;
    flow.refreshStep();
    controller->show();
    sched.runPending();
    for (int i = 0; i < 2; ++i) {
        auto* before = screen<HelperScreenView>();
        ASSERT_NE(before, nullptr);
        before->model().finishHelperStep();
        sched.runPending();
        EXPECT_NE(screen<HelperScreenView>(), before);
        EXPECT_EQ(flow.step.get(), Step::done);
    }
    EXPECT_FALSE(machine.defaultsFake.contains(core::kHasCompletedOnboardingKey));
    // Reopened, the preview shows the step picked last.
    preview.selectedStep.set(Step::done);
    sched.runPending();
    controller->close();
    controller->show();
    EXPECT_NE(screen<OnboardingDoneView>(), nullptr);
}

// A press on the window's background is the window's (a drag from there moves it); a press on a
// button is the button's.
TEST_F(OnboardingWindow, APressOnTheBackgroundIsTheWindowsNotTheButtons) {
    CompanionWindow w;
    int pressed = 0;
    auto button = std::make_unique<PrimaryButton>(kit, "Go", [&] { ++pressed; });
    PrimaryButton* b = button.get();
    auto content = std::make_unique<QWidget>();
    b->setParent(content.get());
    b->move(100, 100);
    button.release(); // NOLINT(bugprone-unused-return-value): its parent owns it now
    w.setContent(std::move(content));
    w.show();

    QMouseEvent background(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.content(), &background);
    EXPECT_TRUE(background.isAccepted()) << "the window took the background's press";
    QTest::mouseClick(b, Qt::LeftButton, {}, b->frameRect().center().toPoint());
    EXPECT_EQ(pressed, 1);
}

// The one the controller forgets is deleted on a later pass, the one it still holds with it.
TEST_F(OnboardingWindow, TheControllerTakesItsWindowsWithIt) {
    controller->show();
    QPointer<CompanionWindow> open = window();
    controller.reset();
    EXPECT_TRUE(open.isNull());
}

} // namespace
} // namespace velmo::windows
