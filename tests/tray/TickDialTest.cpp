#include "tests/tray/DialPixels.h"
#include "tray/MenuBarTickDial.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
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

TEST_F(TickDial, DimmedAndDarkLookTicks) {
    struct Case {
        const char* name;
        bool dark;
        bool dimmed;
        double progress;
        double calm;
        std::vector<std::pair<int, Rgba>> ticks;
    };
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

// WCAG's relative luminance of an 8-bit sRGB colour.
double luminance(const QColor& c) {
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(TickDialContrast, TheRatioOfKnownPairs) {
    EXPECT_NEAR(contrast(Qt::white, Qt::black), 21, 1e-9);
    EXPECT_NEAR(contrast(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(contrast(QColor(0x76, 0x76, 0x76), Qt::black), 4.62, 0.01);
}

// A tray item is not told its panel's colour: in either look the dial is laid over a white and a
// black panel, and every filled tick must keep 2:1 against it, every empty one 1.4:1.
TEST_F(TickDial, EveryTickReadsOnAWhiteAndABlackPanelInBothLooks) {
    struct Case {
        double progress;
        double calm;
        bool dimmed;
        int filled; // worked out: the whole part of progress × 12, none while dimmed
    };
    const Case cases[] = {
        {0, 0, false, 0},    {0.125, 0, false, 1}, {0.5, 0, false, 6},    {0.75, 0, false, 9},
        {1.0, 0, false, 12}, {0.5, 0.5, false, 6}, {0.75, 0.5, false, 9}, {1.0, 0.5, false, 12},
        {1.0, 1, false, 12}, {0.9, 0, true, 0},
    };
    for (const bool dark : {false, true}) {
        for (const auto& c : cases) {
            MenuBarTickDial d;
            d.isDark = dark;
            d.progress = c.progress;
            d.calmOverlay = c.calm;
            d.dimmed = c.dimmed;
            const QImage dial = d.render(2.0);
            for (const QColor panel : {QColor(Qt::white), QColor(Qt::black)}) {
                QImage shown(dial.size(), QImage::Format_RGB32);
                shown.fill(panel);
                QPainter(&shown).drawImage(0, 0, dial);
                const std::string name =
                    "dial-on-" + std::string(panel == Qt::white ? "white" : "black") +
                    (dark ? "-dark-" : "-light-") + QString::number(c.progress).toStdString() +
                    (c.calm > 0 ? "-calm-" + QString::number(c.calm).toStdString() : "") +
                    (c.dimmed ? "-dimmed" : "");
                save(shown, name);
                for (int tick = 0; tick < 12; ++tick) {
                    const double least = tick < c.filled ? 2.0 : 1.4;
                    EXPECT_GE(contrast(shown.pixelColor(kTick2x[tick]), panel), least)
                        << name << " tick " << tick;
                }
            }
        }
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
