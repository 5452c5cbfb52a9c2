/*
 * Checks the theme's colour helpers: the pressure ramp from aqua through inner stops to deep red,
 * mixing of two colours, the small per-hour tint, and the light and dark surface gradients. Each
 * expected channel is written as the arithmetic that produces it from palette values. A shared
 * helper compares all four channels to within 1e-9.
 */
#include "design/values/VelmoTheme.h"
#include "runtime/ManualScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmo::design {
namespace {

// Alpha defaults to 1 because the mixed and tinted colours checked here are opaque.
void expectColor(const Color& c, double r, double g, double b, double a = 1) {
    EXPECT_NEAR(c.r, r, 1e-9);
    EXPECT_NEAR(c.g, g, 1e-9);
    EXPECT_NEAR(c.b, b, 1e-9);
    EXPECT_NEAR(c.a, a, 1e-9);
}

using T = VelmoTheme;

TEST(PressureRampTest, EndsGiveThePaletteColoursThemselves) {
    EXPECT_EQ(T::pressureColor(0), T::aqua);
    EXPECT_EQ(T::pressureColor(-0.5), T::aqua);
    EXPECT_EQ(T::pressureColor(1), T::redDeep);
    EXPECT_EQ(T::pressureColor(7), T::redDeep);
    // Inputs at or below 0 give aqua and inputs at or above 1 give deep red. NaN lands on the
    // deep-red end.
    EXPECT_EQ(T::pressureColor(std::numeric_limits<double>::quiet_NaN()), T::redDeep);
}

TEST(PressureRampTest, StopsAndPointsBetween) {
    // An inner stop ends the lower segment, so it gives the stop's colour exactly.
    expectColor(T::pressureColor(0.22), 0.423, 0.659, 0.643);
    expectColor(T::pressureColor(0.74), 0.945, 0.525, 0.125);
    // Halfway between teal and green.
    expectColor(T::pressureColor(0.31), 0.396, 0.7275, 0.588);
    // Halfway between red and redDeep.
    expectColor(T::pressureColor(0.95), 0.841, 0.241, 0.1765);
    // A quarter of the way from aqua to teal: 0.055 / 0.22.
    expectColor(T::pressureColor(0.055), 0.494 - 0.25 * 0.071, 0.820 - 0.25 * 0.161,
                0.804 - 0.25 * 0.161);
}

TEST(ColorMixedTest, ClampsTheFractionAndIsAlwaysOpaque) {
    const Color edge = T::glassEdge; // white at 0.45
    // A fraction above 1 gives the other colour, and one below 0 gives this colour with its alpha
    // raised to 1. A NaN fraction acts as 0, as in the teal case below.
    expectColor(edge.mixed(T::teal, 2), 0.423, 0.659, 0.643);
    expectColor(edge.mixed(T::teal, -1), 1, 1, 1);
    expectColor(T::teal.mixed(edge, 0.5), (0.423 + 1) / 2, (0.659 + 1) / 2, (0.643 + 1) / 2);
    expectColor(T::teal.mixed(T::aqua, std::numeric_limits<double>::quiet_NaN()), 0.423, 0.659,
                0.643);
}

TEST(HourTintTest, FollowsTheHourOfDay) {
    const Color c = Color::srgb(0.5, 0.5, 0.5);
    // Every tint is c + f * (tint - c). Hours 10 and 15 leave the colour alone, and 6 and 9 mix in
    // 6% of aqua. Hours 16 and 20 mix in 6% of 0.945, 0.525, 0.125. The night hours listed,
    // including -1 and 24, mix in 5% of 0.239, 0.463, 0.447.
    EXPECT_EQ(T::tinted(c, 10), c);
    EXPECT_EQ(T::tinted(c, 15), c);
    expectColor(T::tinted(c, 9), 0.5 + 0.06 * (0.494 - 0.5), 0.5 + 0.06 * (0.820 - 0.5),
                0.5 + 0.06 * (0.804 - 0.5));
    expectColor(T::tinted(c, 6), 0.5 + 0.06 * (0.494 - 0.5), 0.5 + 0.06 * (0.820 - 0.5),
                0.5 + 0.06 * (0.804 - 0.5));
    for (int hour : {16, 20}) {
        expectColor(T::tinted(c, hour), 0.5 + 0.06 * (0.945 - 0.5), 0.5 + 0.06 * (0.525 - 0.5),
                    0.5 + 0.06 * (0.125 - 0.5));
    }
    for (int hour : {21, 0, 5, 23, -1, 24}) {
        expectColor(T::tinted(c, hour), 0.5 + 0.05 * (0.239 - 0.5), 0.5 + 0.05 * (0.463 - 0.5),
                    0.5 + 0.05 * (0.447 - 0.5));
    }
}

TEST(HourTintTest, TakesTheHourFromTheScheduler) {
    runtime::ManualScheduler sched;
    sched.setLocalHour(16);
    // The scheduler's local hour feeds the same per-hour tint, so a manual scheduler fixes the
    // hour a test sees.
    EXPECT_EQ(T::tinted(T::teal, sched), T::tinted(T::teal, 16));
    sched.setLocalHour(12);
    EXPECT_EQ(T::tinted(T::teal, sched), T::teal);
}

TEST(SurfaceGradientTest, LightStartsWhiteAndDarkStartsGrey) {
    // Each gradient has three stops. The light one starts at white and the dark one at 0.18 grey.
    // The light middle stop sits at 0.55 and the dark last stop at 1.0.
    const auto light = VelmoTheme{false}.surfaceGradient();
    expectColor(light[0].color, 1, 1, 1);
    expectColor(light[1].color, 0.984, 0.984, 0.984);
    expectColor(light[2].color, 0.926, 0.922, 0.918);
    EXPECT_DOUBLE_EQ(light[1].location, 0.55);
    const auto dark = VelmoTheme{true}.surfaceGradient();
    expectColor(dark[0].color, 0.18, 0.18, 0.18);
    expectColor(dark[1].color, 0.13, 0.13, 0.13);
    expectColor(dark[2].color, 0.09, 0.09, 0.09);
    EXPECT_DOUBLE_EQ(dark[2].location, 1.0);
}

} // namespace
} // namespace velmo::design
