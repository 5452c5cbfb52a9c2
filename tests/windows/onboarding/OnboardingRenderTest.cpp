#include "design/Icons.h"
#include "platform/ServiceRegistry.h"
#include "tests/windows/onboarding/OnboardingRig.h"
#include "windows/onboarding/HelperScreenView.h"
#include "windows/onboarding/OnboardingButtons.h"
#include "windows/onboarding/OnboardingCards.h"
#include "windows/onboarding/OnboardingDoneView.h"
#include "windows/onboarding/PreviewPickerBar.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace velmo::windows {
namespace {

using design::testing::pixelNear;
using platform::ServiceRegistry;

struct OnboardingRenders : testing::OnboardingRig {
    void SetUp() override { QApplication::setWindowIcon(design::IconBook::appIcon()); }
    void TearDown() override { QApplication::setWindowIcon(QIcon()); }

    // The surface, far from the wash and from anything drawn on it: the bottom-left corner.
    static void expectSurface(const Looks& looks) {
        EXPECT_TRUE(pixelNear(looks.light, 4, 596, 252, 249, 242));
        EXPECT_TRUE(pixelNear(looks.dark, 4, 596, 23, 23, 21));
    }
    // The primary button's fill at its left end, halfway down: tealDeep → teal, at `opacity`
    // over the surface.
    static void expectPrimary(const Looks& looks, const PrimaryButton& b, double opacity) {
        const QRectF f = QRectF(b.geometry()).marginsRemoved(QMarginsF(b.bleed()));
        const int x = static_cast<int>(f.left() + 3);
        const int y = static_cast<int>(f.center().y());
        // The gradient's middle: (0.331, 0.561, 0.545) → (84.4, 143.0, 139.1).
        auto over = [&](double fill, double surface) {
            return static_cast<int>(std::lround(fill * opacity + surface * (1 - opacity)));
        };
        EXPECT_TRUE(
            pixelNear(looks.light, x, y, over(84.4, 252), over(143.0, 249), over(139.1, 242), 3));
        EXPECT_TRUE(
            pixelNear(looks.dark, x, y, over(84.4, 23), over(143.0, 23), over(139.1, 21), 3));
    }

    std::unique_ptr<HelperScreenView> helperScreen() {
        auto view = std::make_unique<HelperScreenView>(kit, OnboardingTheme{}, services());
        sched.runPending();
        settle();
        return view;
    }
};

TEST_F(OnboardingRenders, Welcome) {
    setStatus(ServiceRegistry::kNotRegistered);
    auto view = helperScreen();
    ASSERT_EQ(view->model().content().state, HelperScreenState::welcome);
    const auto looks = renderInBothLooks(*view, "onboarding-welcome");
    expectSurface(looks);
    expectPrimary(looks, view->primaryButton(), 1.0);
    // The wash: mint over the surface at the top's middle, lighter in the light look than the
    // surface is (the wash pales it), stronger than nothing in the dark look.
    EXPECT_GT(looks.dark.pixelColor(230, 8).green(), 23 + 4);
}

TEST_F(OnboardingRenders, Awaiting) {
    setStatus(ServiceRegistry::kRequiresApproval);
    helper.approvalStarted.set(true);
    auto view = helperScreen();
    ASSERT_EQ(view->model().content().state, HelperScreenState::awaitingApproval);
    const auto looks = renderInBothLooks(*view, "onboarding-awaiting");
    expectSurface(looks);
    expectPrimary(looks, view->primaryButton(), PrimaryButton::kDimmedOpacity);
    ASSERT_NE(view->secondaryButton(), nullptr);
}

TEST_F(OnboardingRenders, Ready) {
    setStatus(ServiceRegistry::kEnabled);
    auto view = helperScreen();
    ASSERT_EQ(view->model().content().state, HelperScreenState::ready);
    const auto looks = renderInBothLooks(*view, "onboarding-ready");
    expectSurface(looks);
    expectPrimary(looks, view->primaryButton(), 1.0);
    // The status dot is the good green, (94, 203, 136).
    auto& card = dynamic_cast<ExplainerCard&>(view->card());
    const QPoint dot =
        (card.statusLine().mapTo(view.get(), card.statusLine().dotCentre().toPoint()));
    EXPECT_TRUE(pixelNear(looks.light, dot.x(), dot.y(), 94, 203, 136, 3));
    EXPECT_TRUE(pixelNear(looks.dark, dot.x(), dot.y(), 94, 203, 136, 3));
}

TEST_F(OnboardingRenders, Outside) {
    exe = "/home/tester/velmo/build/app/velmo";
    auto view = helperScreen();
    ASSERT_EQ(view->model().content().state, HelperScreenState::outsideApplications);
    const auto looks = renderInBothLooks(*view, "onboarding-outside");
    expectSurface(looks);
    expectPrimary(looks, view->primaryButton(), PrimaryButton::kDimmedOpacity);
    // The problem card's orange wash, right of its texts, two thirds down: orange at
    // 0.12 → 0.04 (light) and 0.18 → 0.10 (dark) over the surface.
    const QRectF f =
        QRectF(view->card().geometry()).marginsRemoved(QMarginsF(view->card().bleed()));
    const int x = static_cast<int>(f.right() - 4);
    const int y = static_cast<int>(f.top() + f.height() * 2 / 3);
    const double light = 0.12 + (0.04 - 0.12) * 2 / 3;
    const double dark = 0.18 + (0.10 - 0.18) * 2 / 3;
    auto mix = [](double o, double a, double s) {
        return static_cast<int>(std::lround(o * a + s * (1 - a)));
    };
    EXPECT_TRUE(pixelNear(looks.light, x, y, mix(241, light, 252), mix(134, light, 249),
                          mix(32, light, 242), 3));
    EXPECT_TRUE(
        pixelNear(looks.dark, x, y, mix(241, dark, 23), mix(134, dark, 23), mix(32, dark, 21), 3));
}

TEST_F(OnboardingRenders, Missing) {
    setStatus(ServiceRegistry::kNotFound);
    auto view = helperScreen();
    ASSERT_EQ(view->model().content().state, HelperScreenState::bundleMissing);
    const auto looks = renderInBothLooks(*view, "onboarding-missing");
    expectSurface(looks);
    expectPrimary(looks, view->primaryButton(), 1.0);
}

TEST_F(OnboardingRenders, Done) {
    OnboardingDoneView view(kit, OnboardingTheme{}, sched, flow);
    view.show(); // the checkmark pops in once the screen is up
    sched.runPending();
    settle();
    EXPECT_DOUBLE_EQ(view.checkPop(), 1.0);
    EXPECT_FALSE(view.popping());
    const auto looks = renderInBothLooks(view, "onboarding-done");
    view.hide();
    expectSurface(looks);
    expectPrimary(looks, view.button(), 1.0);
    // Inside the badge's disc, left of the checkmark: green at 0.18 (light) or 0.20 (dark) over
    // the glow, over the halo and the surface: greener than the surface, never grey.
    const QPointF c = view.badgeCentre();
    const QColor disc =
        looks.light.pixelColor(static_cast<int>(c.x() - 38), static_cast<int>(c.y()));
    EXPECT_GT(disc.green(), disc.red() + 10);
    // The checkmark's stroke at the centre of the badge is its own deep green.
    bool sawCheck = false;
    for (int dx = -20; dx <= 20 && !sawCheck; ++dx) {
        for (int dy = -20; dy <= 20 && !sawCheck; ++dy) {
            sawCheck = pixelNear(looks.dark, static_cast<int>(c.x()) + dx,
                                 static_cast<int>(c.y()) + dy, 42, 138, 82, 3);
        }
    }
    EXPECT_TRUE(sawCheck);
}

// The preview bar over the helper screen, in both looks, clear of the window's sides.
TEST_F(OnboardingRenders, PreviewBar) {
    flow.previewForce = true;
    setStatus(ServiceRegistry::kEnabled);
    auto view = helperScreen();
    PreviewPickerBar* bar = view->previewBar();
    ASSERT_NE(bar, nullptr);
    const QRect frame = bar->geometry().marginsRemoved(bar->bleed());
    EXPECT_GE(frame.left(), 4);
    EXPECT_LE(frame.right(), 460 - 4);
    EXPECT_EQ(frame.top(), 4);
    EXPECT_EQ(bar->caption(), "PREVIEW");
    renderInBothLooks(*view, "onboarding-preview");
}

} // namespace
} // namespace velmo::windows
