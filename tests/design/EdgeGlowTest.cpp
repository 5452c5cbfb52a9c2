// The edge glow: its laws at the edge cases, the eased outputs, the controller on fakes, its
// paints over a whole calm fall, and renders probed at values worked out by hand.
#include "design/EdgeGlowController.h"
#include "design/values/VelmoTheme.h"
#include "platform/fake/FakeCompositor.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/fake/FakeScreens.h"
#include "tests/design/KitFixture.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velmo::design {
namespace {

using namespace std::chrono_literals;
using testing::pixelNear;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct LawCase {
    double p;
    Color color;
    double edgeOpacity;
};

class EdgeGlowLaw : public ::testing::TestWithParam<LawCase> {};

TEST_P(EdgeGlowLaw, ColourAndEdgeOpacity) {
    const auto c = GetParam();
    const Color got = EdgeGlowState::edgeColor(c.p);
    EXPECT_NEAR(got.r, c.color.r, 1e-9);
    EXPECT_NEAR(got.g, c.color.g, 1e-9);
    EXPECT_NEAR(got.b, c.color.b, 1e-9);
    EXPECT_NEAR(EdgeGlowState::edgeOpacity(c.p), c.edgeOpacity, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(EdgeGlow, EdgeGlowLaw,
                         ::testing::Values(LawCase{0.89, VelmoTheme::orange, 0},
                                           LawCase{0.9, VelmoTheme::orange, 0.22},
                                           // Halfway from orange to red; 0.22 + 0.23 x 0.3.
                                           LawCase{0.93, Color::srgb(0.9235, 0.38, 0.141), 0.289},
                                           // Halfway from red to redDeep; 0.22 + 0.23 x 0.8.
                                           LawCase{0.98, Color::srgb(0.841, 0.241, 0.1765), 0.404},
                                           LawCase{1.2, VelmoTheme::redDeep, 0.45},
                                           LawCase{kNaN, VelmoTheme::redDeep, 0}));

TEST(EdgeGlowLawView, CalmAndThreshold) {
    EXPECT_EQ(EdgeGlowState::viewOpacity(0.89, 0), 0);
    EXPECT_EQ(EdgeGlowState::viewOpacity(kNaN, 0), 0);
    EXPECT_NEAR(EdgeGlowState::viewOpacity(0.9, 0), 1, 1e-12);
    EXPECT_NEAR(EdgeGlowState::viewOpacity(0.95, 1), 0.3, 1e-12);
    EXPECT_NEAR(EdgeGlowState::viewOpacity(0.95, 1) * EdgeGlowState::kBreathLow, 0.255, 1e-12);
}

struct EdgeGlow : testing::KitFixture {
    platform::FakeCompositor compositor;
    platform::FakeScreens screens{sched};
    platform::FakeRunningAppRegistry apps{sched};
    runtime::Published<double> ring{sched, 0.0};
    runtime::Published<double> calm{sched, 0.0};
    EdgeGlowController glow{kit, compositor, screens, apps};

    EdgeGlow() { compositor.isRunning = true; }
    void enable() {
        glow.enable(ring, calm);
        sched.runPending();
    }
};

TEST_F(EdgeGlow, FadesInOverTheEaseInsteadOfJumping) {
    ring.set(0.95);
    enable();
    sched.advance(17ms);
    EXPECT_LT(qAlpha(glow.state().drawn()), 3);
    sched.advance(600ms - 17ms);
    // Halfway through both eases: 0.335 / 2 at a view opacity of 1/2 (times the breath).
    EXPECT_NEAR(glow.state().edgeAlpha(), 0.335 / 2, 1e-6);
    sched.advance(700ms);
    EXPECT_NEAR(glow.state().edgeAlpha(), 0.335, 1e-9);
    const double breath = glow.state().viewAlpha();
    EXPECT_GE(breath, 0.85);
    EXPECT_LE(breath, 1);
    EXPECT_TRUE(glow.shown());
    EXPECT_EQ(glow.window()->geometry(), QRect(0, 0, 1440, 900));
}

TEST_F(EdgeGlow, EnablingTwiceBindsOnceAndStopIsSafeTwice) {
    ring.set(0.95);
    enable();
    sched.advance(2s);
    const OverlayWindow* window = glow.window();
    ASSERT_NE(window, nullptr);
    enable();
    sched.advance(2s);
    EXPECT_EQ(glow.window(), window);
    EXPECT_EQ(ring.subscriberCount(), 1u);
    EXPECT_EQ(calm.subscriberCount(), 1u);

    glow.stop();
    glow.stop();
    EXPECT_FALSE(glow.enabled());
    EXPECT_EQ(glow.window(), nullptr);
    EXPECT_EQ(ring.subscriberCount(), 0u);
    // Nothing reacts any more.
    ring.set(0.99);
    screens.screen->geometry = QRect(0, 0, 800, 600);
    screens.announceChange();
    apps.fire(platform::AppEventKind::activated, {});
    sched.advance(3s);
    EXPECT_EQ(glow.window(), nullptr);
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(sched.pendingCount(), 0u);
}

TEST_F(EdgeGlow, AScreenChangeAndAnActivationMoveTheShownWindow) {
    ring.set(0.97);
    enable();
    sched.advance(2s);
    ASSERT_TRUE(glow.shown());
    screens.screen->geometry = QRect(1440, 0, 1920, 1080);
    screens.announceChange();
    sched.advance(20ms);
    EXPECT_EQ(glow.window()->geometry(), QRect(1440, 0, 1920, 1080));
    // The pointer moved to another screen with the activated application.
    screens.screen->geometry = QRect(0, 0, 1440, 900);
    apps.fire(platform::AppEventKind::launched, {});
    sched.advance(20ms);
    EXPECT_EQ(glow.window()->geometry(), QRect(1440, 0, 1920, 1080));
    apps.fire(platform::AppEventKind::activated, {});
    sched.advance(20ms);
    EXPECT_EQ(glow.window()->geometry(), QRect(0, 0, 1440, 900));
}

TEST_F(EdgeGlow, EnabledBeforeACompositorItShowsOnceOneRuns) {
    compositor.isRunning = false;
    ring.set(0.95);
    enable();
    sched.advance(3s);
    EXPECT_EQ(glow.window(), nullptr);
    const int asks = compositor.asks;
    sched.advance(10s); // no asking the X server every frame
    EXPECT_EQ(compositor.asks, asks);
    compositor.set(true); // no ring value needed: the display reports the newcomer
    EXPECT_TRUE(glow.shown());
}

// A steady glow only breathes its window's opacity and never repaints, so nothing but the
// display's report of the compositor's going takes it down; without one the window would turn
// the screen black.
TEST_F(EdgeGlow, ASteadyGlowLeavesWithTheCompositorAndComesBackWithIt) {
    ring.set(1.0);
    enable();
    sched.advance(3s);
    ASSERT_TRUE(glow.shown());
    const auto repaints = glow.view()->repaintRequests();
    sched.advance(5s);
    ASSERT_EQ(glow.view()->repaintRequests(), repaints); // breathing, drawing nothing

    compositor.set(false);
    EXPECT_FALSE(glow.shown()); // at once, not at a later frame
    EXPECT_FALSE(glow.state().breathing());
    const int asks = compositor.asks;
    sched.advance(10s);
    EXPECT_FALSE(glow.shown());
    EXPECT_FALSE(clock.running()); // nothing runs while it waits
    EXPECT_EQ(compositor.asks, asks);

    compositor.set(true);
    EXPECT_TRUE(glow.shown());
    EXPECT_TRUE(glow.state().breathing());
    sched.advance(3s);
    EXPECT_TRUE(glow.shown());
    EXPECT_GT(glow.window()->windowOpacity(), EdgeGlowState::kBreathLow - 0.015);
}

TEST_F(EdgeGlow, ACompositorThatComesBackShowsNoGlowThatIsNoLongerDue) {
    ring.set(0.95);
    enable();
    sched.advance(3s);
    ASSERT_TRUE(glow.shown());
    compositor.set(false);
    ring.set(0.6); // memory freed meanwhile: the glow fades out unseen
    sched.advance(300ms);
    ASSERT_GT(qAlpha(glow.state().drawn()), 0);
    compositor.set(true); // halfway through the fade
    EXPECT_FALSE(glow.shown());
    sched.advance(3s);
    EXPECT_FALSE(glow.shown());
    EXPECT_FALSE(clock.running());

    // Nor one that is switched off.
    ring.set(0.99);
    sched.advance(3s);
    ASSERT_TRUE(glow.shown());
    compositor.set(false);
    glow.stop();
    compositor.set(true);
    sched.advance(3s);
    EXPECT_EQ(glow.window(), nullptr);
}

// Going and coming while the glow is still fading in, and a report of a new owner while one
// runs (a compositor replaced by another), leave one window showing.
TEST_F(EdgeGlow, ReportsDuringTheFadeAndARepeatedOneKeepOneWindow) {
    ring.set(0.95);
    enable();
    sched.advance(300ms);
    ASSERT_TRUE(glow.shown());
    const OverlayWindow* window = glow.window();
    compositor.set(false);
    EXPECT_FALSE(glow.shown());
    compositor.set(true);
    compositor.set(true);
    EXPECT_TRUE(glow.shown());
    sched.advance(3s);
    EXPECT_TRUE(glow.shown());
    EXPECT_EQ(glow.window(), window);
    EXPECT_NEAR(glow.state().edgeAlpha(), 0.335, 1e-9);
}

TEST_F(EdgeGlow, BadInputShowsNothing) {
    for (double p : {kNaN, 0.5, -3.0}) {
        ring.set(p);
        calm.set(p < 0 ? 5.0 : kNaN);
        enable();
        sched.advance(3s);
        EXPECT_EQ(glow.window(), nullptr) << p;
        glow.stop();
    }
    // No screen, or one of no size.
    ring.set(0.99);
    screens.screen.reset();
    enable();
    sched.advance(3s);
    EXPECT_EQ(glow.window(), nullptr);
    screens.screen = platform::ScreenInfo{QRect(0, 0, 0, 0), QRect(), 1};
    screens.announceChange();
    sched.advance(3s);
    EXPECT_EQ(glow.window(), nullptr);
    // Calm above 1 counts as 1.
    screens.screen = platform::ScreenInfo{QRect(0, 0, 800, 600), QRect(), 1};
    calm.set(9);
    screens.announceChange();
    sched.advance(3s);
    EXPECT_TRUE(glow.shown());
    EXPECT_NEAR(glow.state().calm(), 1, 1e-12);
}

// A calm fall after a Polish: 18,001 values, one per frame for 300 s.
struct CalmFall {
    std::size_t outputChanges = 0;
    bool everMapped = false;
    bool everRunning = false;
};

CalmFall fallCalm(EdgeGlow& t) {
    CalmFall r;
    QRgb last = t.glow.state().drawn();
    for (int i = 0; i <= 18000; ++i) {
        t.calm.set(1 - i / 18000.0);
        // Looked at after the new value arrives and again after the frame.
        for (int step = 0; step < 2; ++step) {
            step == 0 ? t.sched.runPending() : t.sched.advance(AnimationClock::kFrame);
            const QRgb now = t.glow.state().drawn();
            r.outputChanges += now != last;
            last = now;
        }
        r.everMapped |= t.glow.shown();
        r.everRunning |= t.clock.running();
    }
    return r;
}

TEST_F(EdgeGlow, ACalmFallRepaintsOncePerEightBitChangeAtMost) {
    ring.set(0.95);
    calm.set(1);
    enable();
    sched.advance(3s);
    ASSERT_NE(glow.view(), nullptr);
    const auto before = glow.view()->repaintRequests();
    const CalmFall fall = fallCalm(*this);
    const auto repaints = glow.view()->repaintRequests() - before;
    EXPECT_LE(repaints, fall.outputChanges);
    // The breath and the fall together move the 8-bit output a few thousand times at most;
    // a repaint per value would be 18,001.
    EXPECT_LT(repaints, 4000u);
    EXPECT_GT(repaints, 50u);
    // The view opacity followed the calm all the way down.
    EXPECT_NEAR(glow.state().viewAlpha() / EdgeGlowState::viewOpacity(0.95, 0), 1, 0.16);
}

TEST_F(EdgeGlow, ACalmFallBelowTheThresholdCostsNothing) {
    ring.set(0.5);
    calm.set(1);
    enable();
    sched.advance(3s);
    const CalmFall fall = fallCalm(*this);
    EXPECT_EQ(fall.outputChanges, 0u);
    EXPECT_FALSE(fall.everMapped);
    EXPECT_FALSE(fall.everRunning);
    EXPECT_EQ(glow.window(), nullptr);
}

TEST_F(EdgeGlow, TheBreathRunsOnlyWhileShown) {
    ring.set(0.95);
    enable();
    sched.advance(3s);
    ASSERT_TRUE(glow.shown());
    EXPECT_TRUE(glow.state().breathing());
    ring.set(0.6);
    sched.advance(2s);
    EXPECT_FALSE(glow.shown());
    EXPECT_FALSE(glow.state().breathing());
    EXPECT_FALSE(clock.running());
}

// The breath swings only the opacity of the whole glow: the compositor applies it to the
// window, so the bands are drawn once per change of what they show, not on every step of it.
TEST_F(EdgeGlow, TheBreathRepaintsNoBandsAndSwingsTheWindowsOpacity) {
    ring.set(0.95);
    enable();
    sched.advance(3s); // faded in, breathing
    ASSERT_TRUE(glow.shown());
    ASSERT_TRUE(glow.state().breathing());
    const auto repaints = [&] { return glow.view()->repaintRequests(); };
    const auto before = repaints();
    double lowest = 1;
    double highest = 0;
    for (int i = 0; i < 100; ++i) { // two whole breaths and more
        sched.advance(100ms);
        const double opacity = glow.window()->windowOpacity();
        lowest = std::min(lowest, opacity);
        highest = std::max(highest, opacity);
    }
    EXPECT_EQ(repaints(), before);
    // The opacity follows the glow as drawn, one 8-bit level of its edge at a time: at an edge
    // opacity of 0.335 a level is 1 / (255 x 0.335) = 0.0117 of the window's opacity.
    EXPECT_NEAR(lowest, EdgeGlowState::kBreathLow, 0.015);
    EXPECT_NEAR(highest, 1, 0.015);

    // A change of state still shows: the calm dims the bands themselves.
    calm.set(0.5);
    sched.advance(2s);
    EXPECT_GT(repaints(), before);
    EXPECT_NEAR(glow.state().viewAlpha(), EdgeGlowState::viewOpacity(0.95, 0.5), 1e-9);
}

// --- renders: the view on its own state, without a window ---

struct EdgeGlowRender : testing::KitFixture {
    EdgeGlowState state{clock};
    EdgeGlowView view{kit, state};

    // The bands as the compositor shows them: laid over white at the breath's opacity, which the
    // window carries.
    QImage settleAndRender(double p, double k, bool topOfBreath, const QString& name) {
        state.setProgress(p);
        state.setCalm(k);
        state.setBreathing(topOfBreath);
        // The breath tops out 4.5 s after it starts; the eases are long done by then.
        sched.advance(4500ms);
        view.resize(600, 400);
        QImage bands(view.size(), QImage::Format_ARGB32_Premultiplied);
        bands.fill(Qt::transparent);
        view.render(&bands, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter painter(&img);
        painter.setOpacity(state.breath());
        painter.drawImage(0, 0, bands);
        painter.end();
        testing::saveRender(img, name + "-light");
        return img;
    }
};

TEST_F(EdgeGlowRender, AtTheThreshold) {
    const QImage img = settleAndRender(0.9, 0, true, "edge-glow-0.90");
    // Orange (241, 134, 32) at 0.22 fading over 100 px: 0.2145 at row 2, 0.1089 at row 50.
    EXPECT_TRUE(pixelNear(img, 300, 2, 252, 229, 207));
    EXPECT_TRUE(pixelNear(img, 300, 50, 253, 242, 231));
    EXPECT_TRUE(pixelNear(img, 2, 200, 252, 229, 207));
    EXPECT_TRUE(pixelNear(img, 597, 200, 252, 229, 207));
    // Bands crossing: 1 - (1 - 0.2145)^2 = 0.3830.
    EXPECT_TRUE(pixelNear(img, 2, 2, 250, 209, 170));
    EXPECT_TRUE(pixelNear(img, 300, 200, 255, 255, 255));
    EXPECT_TRUE(pixelNear(img, 300, 102, 255, 255, 255));
}

TEST_F(EdgeGlowRender, JustBelowTheThresholdAndNotANumber) {
    for (double p : {0.89, kNaN}) {
        const QImage img = settleAndRender(p, 0, true, "edge-glow-clear");
        EXPECT_TRUE(pixelNear(img, 300, 2, 255, 255, 255)) << p;
        EXPECT_TRUE(pixelNear(img, 2, 2, 255, 255, 255)) << p;
    }
}

TEST_F(EdgeGlowRender, CalmAtTheBottomOfABreath) {
    const QImage img = settleAndRender(1.2, 1, false, "edge-glow-calm");
    // redDeep (199, 63, 50) at 0.45 x 0.3 x 0.85 = 0.1148; 0.1119 at row 2.
    EXPECT_TRUE(pixelNear(img, 300, 2, 249, 234, 232));
}

} // namespace
} // namespace velmo::design
