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
    for (const auto& c : cases) {
        MenuBarTickDial d;
        d.progress = c.progress;
        const QImage image = render2x(d, c.name);
        for (const auto& [tick, colour] : c.ticks) {
            expectPixel(image, kTick2x[tick], colour, c.name);
        }
    }
}

TEST_F(TickDial, DimmedAndDarkEmptyTicks) {
    MenuBarTickDial dimmed;
    dimmed.progress = 0.9;
    dimmed.dimmed = true;
    const QImage light = render2x(dimmed, "dial-dimmed");
    for (const int tick : {0, 3, 6, 9}) {
        expectPixel(light, kTick2x[tick], kEmptyDimmed, "dimmed");
    }
    MenuBarTickDial dark;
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
    const QImage image = d.render(1.0);
    save(image, "dial-1.0-1x");
    ASSERT_EQ(image.size(), QSize(20, 20));
    expectPixel(image, {9, 3}, at(kRedLight, 0.7 * 0.9), "tick 0");
    expectPixel(image, {16, 9}, at(kRedLight, (0.7 + 3.0 / 11 * 0.3) * 0.9), "tick 3");
    expectPixel(image, {9, 16}, at(kRedLight, (0.7 + 6.0 / 11 * 0.3) * 0.9), "tick 6");
    expectPixel(image, {10, 10}, {0, 0, 0, 0}, "centre");
}

TEST_F(TickDial, TheCalmBlendStartsAtAThousandth) {
    MenuBarTickDial d;
    d.calmOverlay = 0.0005;
    EXPECT_EQ(d.fillColor(0.3), design::Color::srgb(0.18, 0.478, 0.302));
    d.calmOverlay = 0.001;
    EXPECT_NE(d.fillColor(0.3), design::Color::srgb(0.18, 0.478, 0.302));
}

} // namespace
