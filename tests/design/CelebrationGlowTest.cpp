// The celebration glow on fakes: its timeline in virtual time, its one window, and a render of
// the bands probed at values worked out by hand.
#include "design/CelebrationGlowController.h"
#include "design/OverlayWindow.h"
#include "platform/fake/FakeCompositor.h"
#include "platform/fake/FakeScreens.h"
#include "tests/design/KitFixture.h"
#include "tests/support/LogCapture.h"

namespace velmo::design {
namespace {

using namespace std::chrono_literals;
using testing::pixelNear;

struct CelebrationGlow : testing::KitFixture {
    platform::FakeCompositor compositor;
    platform::FakeScreens screens{sched};
    CelebrationGlowController glow{kit, compositor, screens};
    runtime::SteadyTime start = sched.now();

    CelebrationGlow() { compositor.isRunning = true; }
    void at(std::chrono::milliseconds t) { sched.advance(t - (sched.now() - start)); }
    void celebrate(const Color& c) {
        glow.ensureWindow();
        glow.state().play(c);
    }
};

constexpr double kEaseOutHalf = 0.6846432;

TEST_F(CelebrationGlow, WashesInTurnsTealAndFadesOut) {
    EXPECT_EQ(glow.window(), nullptr); // none before the first celebration
    celebrate(VelmoTheme::orange);
    at(200ms);
    EXPECT_NEAR(glow.state().intensity(), 0.55 * kEaseOutHalf, 1e-6);
    ASSERT_NE(glow.window(), nullptr);
    EXPECT_TRUE(glow.shown());
    EXPECT_EQ(glow.window()->geometry(), QRect(0, 0, 1440, 900)); // the whole screen
    for (int ms : {400, 1000}) {
        at(std::chrono::milliseconds(ms));
        EXPECT_NEAR(glow.state().intensity(), 0.55, 1e-9) << ms;
    }
    // Halfway through the turn to teal at 0.4 + 1.5 / 2 s.
    at(1150ms);
    const Color c = glow.state().currentColor();
    EXPECT_NEAR(c.r, (0.945 + 0.423) / 2, 1e-6);
    EXPECT_NEAR(c.g, (0.525 + 0.659) / 2, 1e-6);
    EXPECT_NEAR(c.b, (0.125 + 0.643) / 2, 1e-6);
    at(1900ms);
    EXPECT_NEAR(glow.state().intensity(), 0.55, 1e-9);
    at(2350ms);
    EXPECT_GT(glow.state().intensity(), 0.1);
    at(2800ms);
    EXPECT_NEAR(glow.state().intensity(), 0, 1e-9);
    at(2820ms); // the frame that finds it clear unmaps the window
    EXPECT_FALSE(glow.shown());
    EXPECT_NE(glow.window(), nullptr); // kept for the next one
    EXPECT_FALSE(clock.running());
}

TEST_F(CelebrationGlow, ASecondPlayRestartsFromZeroWithoutTheFirstFade) {
    celebrate(VelmoTheme::orange);
    at(1000ms);
    const OverlayWindow* first = glow.window();
    celebrate(VelmoTheme::red);
    EXPECT_NEAR(glow.state().intensity(), 0, 1e-9);
    EXPECT_NEAR(glow.state().currentColor().r, VelmoTheme::red.r, 1e-9);
    at(1200ms);
    EXPECT_NEAR(glow.state().intensity(), 0.55 * kEaseOutHalf, 1e-6);
    at(1900ms); // the first glow's fade would have started here
    EXPECT_NEAR(glow.state().intensity(), 0.55, 1e-9);
    at(2800ms);
    EXPECT_NEAR(glow.state().intensity(), 0.55, 1e-9);
    at(3800ms);
    EXPECT_NEAR(glow.state().intensity(), 0, 1e-9);
    EXPECT_EQ(glow.window(), first);
}

TEST_F(CelebrationGlow, NoCompositorOrScreenMeansNoWindowAndOneLogLine) {
    test::LogCapture log;
    compositor.isRunning = false;
    celebrate(VelmoTheme::orange);
    at(3s);
    celebrate(VelmoTheme::orange);
    at(6s);
    EXPECT_EQ(glow.window(), nullptr);
    EXPECT_EQ(log.lines.size(), 1u);

    compositor.isRunning = true;
    screens.screen = platform::ScreenInfo{QRect(0, 0, 0, 0), QRect(), 1.0};
    celebrate(VelmoTheme::orange);
    at(9s);
    EXPECT_EQ(glow.window(), nullptr);
    screens.screen.reset();
    celebrate(VelmoTheme::orange);
    at(12s);
    EXPECT_EQ(glow.window(), nullptr);
}

TEST_F(CelebrationGlow, PlaysUnseenUntilAWindowIsWanted) {
    glow.state().play(VelmoTheme::orange);
    at(1s);
    EXPECT_EQ(glow.window(), nullptr);
    EXPECT_NEAR(glow.state().intensity(), 0.55, 1e-9);
}

TEST_F(CelebrationGlow, ACompositorThatGoesTakesTheWindowDownUntilOneComesBack) {
    celebrate(VelmoTheme::orange);
    at(300ms);
    ASSERT_TRUE(glow.shown());
    compositor.set(false); // a mapped ARGB window would now paint the screen black
    EXPECT_FALSE(glow.shown());
    at(1s);
    EXPECT_FALSE(glow.shown());
    // Back on the plateau, where no frame would show it: the rest of the glow shows at once.
    compositor.set(true);
    EXPECT_TRUE(glow.shown());
    at(2820ms);
    EXPECT_FALSE(glow.shown());
    // Once the glow is over, a compositor's coming shows nothing.
    compositor.set(false);
    compositor.set(true);
    EXPECT_FALSE(glow.shown());
}

TEST_F(CelebrationGlow, BandsAtThePeak) {
    screens.screen = platform::ScreenInfo{QRect(0, 0, 600, 400), QRect(0, 0, 600, 400), 1.0};
    celebrate(VelmoTheme::orange);
    at(400ms);
    auto* view = glow.view();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->size(), QSize(600, 400));
    const QImage img = testing::renderWidget(*view, false, "celebration-peak");
    // Orange (241, 134, 32) at 0.55 over white, the band fading over 140 px: at row 2 (2.5 px
    // in) 0.55 x 137.5/140 = 0.5402; at row 70 half of it, 0.2730.
    EXPECT_TRUE(pixelNear(img, 300, 2, 247, 190, 135));
    EXPECT_TRUE(pixelNear(img, 300, 70, 251, 222, 194));
    EXPECT_TRUE(pixelNear(img, 2, 200, 247, 190, 135));
    EXPECT_TRUE(pixelNear(img, 597, 200, 247, 190, 135));
    EXPECT_TRUE(pixelNear(img, 300, 397, 247, 190, 135));
    // Where two bands cross: 1 - (1 - 0.5402)^2 = 0.7886.
    EXPECT_TRUE(pixelNear(img, 2, 2, 244, 160, 79));
    EXPECT_TRUE(pixelNear(img, 597, 397, 244, 160, 79));
    // The middle is left clear.
    EXPECT_TRUE(pixelNear(img, 300, 200, 255, 255, 255));
    EXPECT_TRUE(pixelNear(img, 300, 142, 255, 255, 255));
}

TEST_F(CelebrationGlow, NothingRunsBetweenGlows) {
    celebrate(VelmoTheme::orange);
    at(2900ms);
    const auto repaints = glow.view()->repaintRequests();
    at(20s);
    EXPECT_EQ(glow.view()->repaintRequests(), repaints);
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(sched.pendingCount(), 0u);
}

} // namespace
} // namespace velmo::design
