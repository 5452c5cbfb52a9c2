/*
 * Checks how MenuBarTickDial draws at 2x scale. Each case sets fields on a fresh dial, renders it
 * into a 40 × 40 image, saves that image under the render folder by case name, and compares the
 * pixel at each listed kTick2x position with an expected colour. The last test calls fillColor
 * directly instead of rendering.
 */
#include "tests/tray/DialPixels.h"
#include "tray/MenuBarTickDial.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using tray::MenuBarTickDial;

namespace {

struct TickDial : ::testing::Test {
    static void save(const QImage& image, const std::string& name) {
        saveDial(image, VELMO_RENDER_DIR, name);
    }
    // The image is saved before its size is checked, so a wrong-sized render is still kept for
    // inspection.
    static QImage render2x(MenuBarTickDial d, const std::string& name) {
        QImage image = d.render(2.0);
        save(image, name);
        EXPECT_EQ(image.size(), QSize(40, 40));
        return image;
    }
};

TEST_F(TickDial, FillsClockwiseFromTheTopWithARisingOpacity) {
    struct Case {
        const char* name;
        double progress;
        std::vector<std::pair<int, Rgba>> ticks;
    };
    // The filled counts in these cases follow progress × 12 rounded down: 0.99 × 12 = 11.88 gives
    // 11 ticks, and 0.125 × 12 = 1.5 gives 1. With 11 ticks, tick 9 sits at 0.7 + 9/10 × 0.3 =
    // 0.97.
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
    // A new dial for each case means no field set by an earlier case carries over. The case name
    // labels both the saved file and any failing pixel.
    for (const auto& c : cases) {
        MenuBarTickDial d;
        d.progress = c.progress;
        const QImage image = render2x(d, c.name);
        for (const auto& [tick, colour] : c.ticks) {
            expectPixel(image, kTick2x[tick], colour, c.name);
        }
    }
}

TEST_F(TickDial, DimmedAndDarkLookTicks) {
    struct Case {
        const char* name;
        bool dark;
        bool dimmed;
        double progress;
        double calm;
        std::vector<std::pair<int, Rgba>> ticks;
    };
    // Dimmed cases expect only empty colours at 0.9 progress, where the plain dial would have
    // filled ticks. With calm at 1, progress 0.2 fills 2 ticks (0.2 × 12 = 2.4), drawn in teal.
    const Case cases[] = {
        {"dial-dimmed",
         false,
         true,
         0.9,
         0,
         {{0, kEmptyDimmed}, {3, kEmptyDimmed}, {9, kEmptyDimmed}}},
        {"dial-dark-dimmed",
         true,
         true,
         0.9,
         0,
         {{0, kEmptyDarkDimmed}, {6, kEmptyDarkDimmed}, {9, kEmptyDarkDimmed}}},
        {"dial-dark-empty", true, false, 0, 0, {{0, kEmptyDark}, {3, kEmptyDark}, {9, kEmptyDark}}},
        {"dial-dark-0.5", true, false, 0.5, 0, {{0, at(kGreenDark, 0.7)}, {5, kGreenDark}}},
        {"dial-dark-0.55", true, false, 0.55, 0, {{5, kOrangeDark}, {6, kEmptyDark}}},
        {"dial-dark-0.8", true, false, 0.8, 0, {{0, at(kRedDark, 0.7)}, {8, kRedDark}}},
        {"dial-dark-calm", true, false, 0.2, 1, {{0, at(kTealDark, 0.7)}, {1, kTealDark}}},
    };
    for (const auto& c : cases) {
        MenuBarTickDial d;
        d.isDark = c.dark;
        d.dimmed = c.dimmed;
        d.progress = c.progress;
        d.calmOverlay = c.calm;
        const QImage image = render2x(d, c.name);
        for (const auto& [tick, colour] : c.ticks) {
            expectPixel(image, kTick2x[tick], colour, c.name);
        }
    }
}

// An overlay of 0.0005 leaves fillColor(0.3) at its plain colour, while 0.001 changes it. The
// blend therefore begins somewhere between the two values.
TEST_F(TickDial, TheCalmBlendStartsAtAThousandth) {
    MenuBarTickDial d;
    d.calmOverlay = 0.0005;
    EXPECT_EQ(d.fillColor(0.3), design::Color::srgb(0.18, 0.478, 0.302));
    d.calmOverlay = 0.001;
    EXPECT_NE(d.fillColor(0.3), design::Color::srgb(0.18, 0.478, 0.302));
}

} // namespace
