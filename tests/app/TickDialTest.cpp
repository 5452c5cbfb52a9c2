/*
 * Renders MenuBarTickDial directly and checks chosen pixels against expected colours, then drives
 * the status item controller through a rig like the one in the status item tests. Expected colours
 * are sRGB values scaled to 0–255, and at() swaps in the alpha of a partly faded tick. kTick2x
 * gives one pixel fully inside each of the 12 ticks of the 40 × 40 image, counted clockwise from
 * the top. expectPixel allows ±2 per channel, and every render is saved to the render directory
 * for inspection.
 */
#include "app/MenuBarTickDial.h"
#include "app/StatusItemController.h"
#include "core/OnboardingFlowState.h"
#include "core/StateKeys.h"
#include "platform/fake/FakeAppearanceSource.h"
#include "platform/fake/FakeStatusItemHost.h"
#include "runtime/ManualScheduler.h"
#include "runtime/UserDefaults.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace velmo;
using app::MenuBarTickDial;

namespace {

// Channels are integers from 0 to 255, with alpha last, matching QColor's accessors.
struct Rgba {
    int r, g, b, a;
};

// Expected colours, worked out from the sRGB components × 255.
constexpr Rgba kGreenLight{46, 122, 77, 255};   // (0.18, 0.478, 0.302)
constexpr Rgba kOrangeLight{210, 128, 37, 255}; // (0.824, 0.502, 0.145)
constexpr Rgba kRedLight{200, 56, 40, 255};     // (0.784, 0.22, 0.157)
constexpr Rgba kTealDeep{61, 118, 114, 255};    // (0.239, 0.463, 0.447)
// The alphas are fractions × 255, rounded: 0.22 × 255 = 56.1 → 56, 0.16 × 255 = 40.8 → 41, 0.85 ×
// 255 = 216.75 → 217.
constexpr Rgba kEmptyLight{0, 0, 0, 56};        // black at 0.22
constexpr Rgba kEmptyDimmed{0, 0, 0, 41};       // black at 0.16
constexpr Rgba kEmptyDark{255, 255, 255, 217};  // white at 0.85

// Keeps the colour and replaces its alpha. For example, 0.85 → 216.75 → lround gives 217.
Rgba at(Rgba c, double alpha) {
    return {c.r, c.g, c.b, static_cast<int>(std::lround(alpha * 255))};
}

// Pixels fully inside each tick of the 2× image (40 × 40, centre 20, ticks from 10.8 to 16.92
// px out, 3.6 px wide when filled and 2.52 when empty), found by hand: the pixel nearest the
// tick's middle whose every point is within 1.26 px of the tick's axis.
constexpr QPoint kTick2x[12] = {{19, 6},  {27, 7},  {32, 12}, {33, 19}, {32, 27}, {27, 32},
                                {19, 33}, {12, 32}, {7, 27},  {6, 19},  {7, 12},  {12, 7}};

struct TickDial : ::testing::Test {
    static void save(const QImage& image, const std::string& name) {
        // Creates the render directory first, so the save does not fail in a fresh build tree.
        QDir().mkpath(VELMO_RENDER_DIR);
        image.save(QString::fromStdString(std::string(VELMO_RENDER_DIR) + "/" + name + ".png"));
    }
    static void expectPixel(const QImage& image, QPoint p, Rgba want, const char* what) {
        const QColor c = image.pixelColor(p);
        // A tolerance of ±2 per channel absorbs rounding in antialiasing and blending.
        const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
        EXPECT_TRUE(near(c.red(), want.r) && near(c.green(), want.g) && near(c.blue(), want.b) &&
                    near(c.alpha(), want.a))
            << what << " at (" << p.x() << "," << p.y() << "): got " << c.red() << "," << c.green()
            << "," << c.blue() << "," << c.alpha() << " want " << want.r << "," << want.g << ","
            << want.b << "," << want.a;
    }
    // The dial is taken by value, so each case renders its own copy. A 2× render of the 20 × 20
    // dial must be 40 × 40.
    static QImage render2x(MenuBarTickDial d, const std::string& name) {
        QImage image = d.render(2.0);
        save(image, name);
        EXPECT_EQ(image.size(), QSize(40, 40));
        return image;
    }
};

// The cases fit a filled count of floor(progress × 12) and an opacity of 0.7 + i/(n − 1) × 0.3.
// For example: 0.5 gives 6 ticks, and tick 3 is 0.7 + 3/5 × 0.3 = 0.88. 0.99 gives 11 ticks, and
// tick 9 is 0.7 + 9/10 × 0.3 = 0.97. 0.125 gives 1 tick, drawn opaque.
TEST_F(TickDial, FillsClockwiseFromTheTopWithARisingOpacity) {
    struct Case {
        const char* name;
        double progress;
        std::vector<std::pair<int, Rgba>> ticks;
    };
    const Case cases[] = {
        // 6 ticks: opacity 0.7 + i/5 × 0.3.
        {"dial-0.5",
         0.5,
         {{0, at(kGreenLight, 0.7)},
          {3, at(kGreenLight, 0.88)},
          {5, kGreenLight},
          {6, kEmptyLight},
          {9, kEmptyLight}}},
        // 3 ticks, clockwise: the top-right ones, not the top-left.
        {"dial-0.25",
         0.25,
         {{0, at(kGreenLight, 0.7)},
          {1, at(kGreenLight, 0.85)},
          {2, kGreenLight},
          {3, kEmptyLight},
          {11, kEmptyLight}}},
        // 11 of 12, red: the last tick stays empty.
        {"dial-0.99",
         0.99,
         {{0, at(kRedLight, 0.7)}, {9, at(kRedLight, 0.97)}, {10, kRedLight}, {11, kEmptyLight}}},
        {"dial-1.0",
         1.0,
         {{0, at(kRedLight, 0.7)}, {6, at(kRedLight, 0.7 + 6.0 / 11 * 0.3)}, {11, kRedLight}}},
        // Band edges: 0.55 is orange (6 ticks), 0.8 red (9 ticks).
        {"dial-0.55", 0.55, {{5, kOrangeLight}, {6, kEmptyLight}}},
        {"dial-0.8", 0.8, {{8, kRedLight}, {9, kEmptyLight}}},
        // One tick alone is fully opaque.
        {"dial-0.125", 0.125, {{0, kGreenLight}, {1, kEmptyLight}}},
    };
    // A fresh dial for each case, so no setting carries over from the previous one.
    for (const auto& c : cases) {
        MenuBarTickDial d;
        d.progress = c.progress;
        const QImage image = render2x(d, c.name);
        for (const auto& [tick, colour] : c.ticks) {
            expectPixel(image, kTick2x[tick], colour, c.name);
        }
    }
}

// At progress 0.9, ticks 0, 3 and 6 would be filled. Dimmed shows them all as empty dimmed ticks
// instead.
TEST_F(TickDial, DimmedAndDarkEmptyTicks) {
    MenuBarTickDial dimmed;
    dimmed.progress = 0.9;
    dimmed.dimmed = true;
    const QImage light = render2x(dimmed, "dial-dimmed");
    for (const int tick : {0, 3, 6, 9}) {
        expectPixel(light, kTick2x[tick], kEmptyDimmed, "dimmed");
    }
    MenuBarTickDial dark;
    // The dark dial keeps its default progress, so every tick checked is an empty white tick at
    // 0.85.
    dark.isDark = true;
    const QImage image = render2x(dark, "dial-dark-empty");
    for (const int tick : {0, 3, 6, 9}) {
        expectPixel(image, kTick2x[tick], kEmptyDark, "dark");
    }
}

TEST_F(TickDial, AtOneXTheAxisTicksCoverNineTenthsOfTheirPixels) {
    // 1×: centre 10, r 9, ticks 1.8 px wide straddling the centre's pixel boundary.
    MenuBarTickDial d;
    d.progress = 1.0;
    // At scale 1.0 the image is 20 × 20 rather than 40 × 40.
    const QImage image = d.render(1.0);
    save(image, "dial-1.0-1x");
    ASSERT_EQ(image.size(), QSize(20, 20));
    // The axis ticks cover 0.9 of these pixels, so each expected alpha is the tick's opacity ×
    // 0.9. Tick 3 is 0.7 + 3/11 × 0.3 of the 12-tick ramp.
    expectPixel(image, {9, 3}, at(kRedLight, 0.7 * 0.9), "tick 0");
    expectPixel(image, {16, 9}, at(kRedLight, (0.7 + 3.0 / 11 * 0.3) * 0.9), "tick 3");
    expectPixel(image, {9, 16}, at(kRedLight, (0.7 + 6.0 / 11 * 0.3) * 0.9), "tick 6");
    // The centre pixel lies inside the ring's hole and stays fully transparent.
    expectPixel(image, {10, 10}, {0, 0, 0, 0}, "centre");
}

// A calm overlay of 0.0005 leaves the fill at the plain green for 0.3. At 0.001 the blend starts
// and the colour changes.
TEST_F(TickDial, TheCalmBlendStartsAtAThousandth) {
    MenuBarTickDial d;
    d.calmOverlay = 0.0005;
    EXPECT_EQ(d.fillColor(0.3), design::Color::srgb(0.18, 0.478, 0.302));
    d.calmOverlay = 0.001;
    EXPECT_NE(d.fillColor(0.3), design::Color::srgb(0.18, 0.478, 0.302));
}

struct StatusRig {
    runtime::ManualScheduler sched;
    runtime::MemoryDefaults defaults;
    runtime::Published<double> ring{sched, 0};
    runtime::Published<double> calm{sched, 0};
    platform::FakeStatusItemHost host;
    platform::FakeAppearanceSource appearance{sched};
    // finished() runs on defaults before onboarding is built, because members are built in
    // declaration order.
    core::OnboardingFlowState onboarding{sched, finished(defaults)};
    // Built last, after every member it refers to.
    app::StatusItemController controller{{host, ring, calm, onboarding, appearance}};

    static runtime::UserDefaults& finished(runtime::UserDefaults& d) {
        d.set(core::kHasCompletedOnboardingKey, true);
        d.set(core::kHasSeenDoneScreenKey, true);
        return d;
    }
};

// Calm 1.0 over a ring of 0.9 gives two teal ticks at 0.7 and 1.0 opacity, while the tooltip keeps
// the 90 percent pressure text.
TEST_F(TickDial, AFullCalmShowsTwoTealTicksWhileTheTextKeepsThePressure) {
    StatusRig rig;
    rig.ring.set(0.9);
    rig.calm.set(1.0);
    rig.controller.update();
    ASSERT_EQ(rig.host.icons.size(), 1u);
    const QImage& image = rig.host.icons.back().twoX;
    save(image, "dial-calm-1-at-0.9");
    expectPixel(image, kTick2x[0], at(kTealDeep, 0.7), "calm tick 0");
    expectPixel(image, kTick2x[1], kTealDeep, "calm tick 1");
    expectPixel(image, kTick2x[2], kEmptyLight, "calm tick 2");
    EXPECT_EQ(rig.host.toolTipTitle, "Velmo");
    EXPECT_EQ(rig.host.toolTipText,
              "Your computer is under heavy pressure. 90 percent. Tap to polish.");
}

TEST_F(TickDial, AccessibilitySentencesByBandAndRounding) {
    using C = app::StatusItemController;
    // 12.5 percent shows as 13.
    EXPECT_EQ(C::accessibilityText(0.125, true),
              "Your computer is feeling great. 13 percent under pressure.");
    EXPECT_EQ(C::accessibilityText(0.55, true),
              "Your computer is warming up. 55 percent under pressure.");
    EXPECT_EQ(C::accessibilityText(0.8, true),
              "Your computer is under heavy pressure. 80 percent. Tap to polish.");
    // The unfinished setup sentence wins over the 0.9 band.
    EXPECT_EQ(C::accessibilityText(0.9, false), "Setup not finished. Tap to return to onboarding.");
}

TEST_F(TickDial, ACalmFallPushesOnlyChangedImages) {
    StatusRig rig;
    rig.ring.set(0.5);
    int updates = 0;
    // 251 updates as calm falls from 1.0 in steps of 0.004. Unchanged renders must not be pushed.
    for (int step = 1000; step >= 0; step -= 4) {
        rig.calm.set(step / 1000.0);
        rig.controller.update();
        ++updates;
    }
    const auto& icons = rig.host.icons;
    ASSERT_GT(icons.size(), 2u);
    EXPECT_LT(static_cast<int>(icons.size()), updates);
    for (std::size_t i = 1; i < icons.size(); ++i) {
        // Compares 1× images, so each push must differ from the one before it.
        EXPECT_NE(icons[i].oneX, icons[i - 1].oneX) << "push " << i << " repeats the last";
    }
    // At rest nothing more goes out.
    const auto pushed = icons.size();
    // With no change, two more updates add no icon.
    rig.controller.update();
    rig.controller.update();
    EXPECT_EQ(icons.size(), pushed);
}

} // namespace
