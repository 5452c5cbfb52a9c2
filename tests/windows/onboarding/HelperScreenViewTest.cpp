#include "windows/onboarding/HelperScreenView.h"
#include "platform/ServiceRegistry.h"
#include "tests/windows/onboarding/OnboardingRig.h"
#include "windows/common/ScreenParts.h"
#include "windows/common/TextBlock.h"
#include "windows/onboarding/OnboardingButtons.h"

#include <QAccessible>
#include <gtest/gtest.h>

namespace velmo::windows {
namespace {

using namespace std::chrono_literals;
using platform::ServiceRegistry;

struct HelperScreenViews : testing::OnboardingRig {
    std::unique_ptr<HelperScreenView> view;

    HelperScreenView& showView() {
        view = std::make_unique<HelperScreenView>(kit, OnboardingTheme{}, services());
        view->show();
        sched.runPending(); // the appearance
        return *view;
    }
};

// A new situation fades in over 0.22 s and then nothing moves; an install's dimming alone
// redraws the button without a fade.
TEST_F(HelperScreenViews, ANewSituationFadesInAndThenRests) {
    setStatus(ServiceRegistry::kNotRegistered);
    machine.registryFake.statusAfterRegister = ServiceRegistry::kNotRegistered;
    auto& v = showView();
    EXPECT_FALSE(v.fading());

    v.primaryButton().setFocus();
    v.model().installHelper();
    EXPECT_TRUE(v.primaryButton().dimmed());
    EXPECT_FALSE(v.fading());
    sched.advance(500ms);
    EXPECT_FALSE(v.primaryButton().dimmed());
    EXPECT_FALSE(v.fading());

    machine.registryFake.rawStatus = ServiceRegistry::kEnabled;
    helper.refreshStatus();
    sched.runPending();
    EXPECT_TRUE(v.fading());
    EXPECT_EQ(v.title().text(), "All set up");
    sched.advance(200ms);
    EXPECT_TRUE(v.fading());
    sched.advance(50ms);
    EXPECT_FALSE(v.fading());
    EXPECT_FALSE(clock.running()) << "nothing repaints at rest";
}

// The texts assistive technologies get from the screen itself.
TEST_F(HelperScreenViews, TheTitleIsAHeadingAndTheWaitingButtonSaysWhatItWaitsFor) {
    setStatus(ServiceRegistry::kRequiresApproval);
    helper.approvalStarted.set(true);
    auto& v = showView();
    auto* title = QAccessible::queryAccessibleInterface(&v.title());
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_EQ(title->text(QAccessible::Name), "Waiting for approval");
    auto* waiting = QAccessible::queryAccessibleInterface(&v.primaryButton());
    EXPECT_EQ(waiting->text(QAccessible::Name), "Waiting for helper approval");
    EXPECT_EQ(waiting->text(QAccessible::Description), "Approve Velmo's helper to continue");
    EXPECT_TRUE(waiting->state().disabled);
    ASSERT_NE(v.secondaryButton(), nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(v.secondaryButton())->text(QAccessible::Name),
              "Open approval again");
}

// A screen hidden for good (its window closed, or replaced) says nothing more and stops.
TEST_F(HelperScreenViews, AHiddenScreenRetires) {
    setStatus(ServiceRegistry::kNotRegistered);
    auto& v = showView();
    ASSERT_EQ(announced().size(), 1u);
    v.hide();
    EXPECT_TRUE(v.model().retired());
    setStatus(ServiceRegistry::kEnabled);
    EXPECT_EQ(announced().size(), 1u);
}

// A screen replaced before its first appearance ran never appears: it neither refreshes nor
// announces.
TEST_F(HelperScreenViews, AScreenReplacedBeforeItAppearsStaysSilent) {
    view = std::make_unique<HelperScreenView>(kit, OnboardingTheme{}, services());
    view->show();
    const int reads = registryCalls("status");
    view->hide();
    sched.runPending();
    EXPECT_EQ(registryCalls("status"), reads);
    EXPECT_TRUE(announced().empty());
}

} // namespace
} // namespace velmo::windows
