#include "tests/tray/DialPixels.h"
#include "tray/MenuBarTickDial.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

// The dial as a panel shows it: each image the app pushes to the tray (the 20-pixel 1× one and
// the 40-pixel 2× one, which the tray passes on unscaled) laid over a panel's colour, and each
// tick read back from the pixels.
using namespace velmo;
using namespace velmo::test;
using tray::MenuBarTickDial;

namespace {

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

QImage onPanel(const QImage& dial, const QColor& panel) {
    QImage shown(dial.size(), QImage::Format_RGB32);
    shown.fill(panel);
    QPainter(&shown).drawImage(0, 0, dial);
    return shown;
}

// The tick whose 30° sector round the image's middle holds the pixel (the first points up, the
// rest follow clockwise), or -1 inside the ring's hole. Snapping moves a tick by half a pixel at
// most, far less than the sector's half-width where the ticks are.
int tickOf(int x, int y, int side) {
    const double dx = x + 0.5 - side / 2.0;
    const double dy = y + 0.5 - side / 2.0;
    if (std::hypot(dx, dy) < side * 0.15) {
        return -1;
    }
    const double turn = std::atan2(dx, -dy) / (2 * std::numbers::pi);
    return static_cast<int>(std::lround(turn * 12 + 12)) % 12;
}

// A tick's contrast against the panel, read from the composited pixels: that of its second
// strongest pixel. A tick is one colour, and the panel shows that colour only where the stroke
// covers a pixel whole; its anti-aliased edge fades into the panel by design, so an average or the
// weakest pixel would fault any smooth edge. A tick drawn across a pixel boundary covers none
// whole and its strongest pixels are diluted, which is the fault this reads. Not the single
// strongest: a stroke is at least three pixels long, so one that reads has two pixels at its
// colour, while a lone corner could be a chance hit of a stroke that covers nothing else.
std::array<double, 12> tickContrasts(const QImage& shown, const QColor& panel) {
    std::array<std::vector<double>, 12> pixels;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const int tick = tickOf(x, y, shown.width());
            if (tick >= 0) {
                pixels[tick].push_back(contrast(shown.pixelColor(x, y), panel));
            }
        }
    }
    std::array<double, 12> out{};
    for (int tick = 0; tick < 12; ++tick) {
        auto& p = pixels[tick];
        std::sort(p.begin(), p.end(), std::greater<>());
        out[tick] = p.size() < 2 ? 1.0 : p[1];
    }
    return out;
}

struct Panel {
    QColor colour;
    const char* name;
};

// White and black, and the default light panel of a common desktop, a warm off-white.
const Panel kPanels[] = {{QColor(Qt::white), "white"},
                         {QColor(Qt::black), "black"},
                         {QColor(0xf6, 0xf5, 0xf4), "f6f5f4"}};

// A tray item is not told its panel's colour: in either look and at either scale, over each
// panel, every filled tick keeps 2:1 and every empty one (the track, dimmed or not) 1.4:1.
TEST(TickDialOnAPanel, EveryTickReadsOnWhiteBlackAndOffWhiteInBothLooksAtBothScales) {
    struct State {
        double progress;
        double calm;
        bool dimmed;
    };
    std::vector<State> states{{0, 0, false}, {0.9, 0, true}};
    for (int filled = 1; filled <= 12; ++filled) {
        for (const double calm : {0.0, 0.5, 1.0}) {
            states.push_back({(filled + 0.5) / 12, calm, false});
        }
    }
    for (const bool dark : {false, true}) {
        for (const double scale : {1.0, 2.0}) {
            for (const State& s : states) {
                MenuBarTickDial d;
                d.isDark = dark;
                d.progress = s.progress;
                d.calmOverlay = s.calm;
                d.dimmed = s.dimmed;
                // Worked out: the whole part of progress × 12, none while dimmed.
                const int filled = s.dimmed ? 0 : static_cast<int>(s.progress * 12);
                const QImage dial = d.render(scale);
                for (const Panel& panel : kPanels) {
                    const QImage shown = onPanel(dial, panel.colour);
                    const std::string name =
                        std::string("dial-on-") + panel.name + (dark ? "-dark-" : "-light-") +
                        std::to_string(filled) +
                        (s.calm > 0 ? "-calm-" + std::to_string(s.calm).substr(0, 3) : "") +
                        (s.dimmed ? "-dimmed" : "") + (scale > 1 ? "@2x" : "@1x");
                    if (s.calm == 0 && (filled % 6 == 0 || s.dimmed)) {
                        saveDial(shown, VELMO_RENDER_DIR, name);
                    }
                    const auto ticks = tickContrasts(shown, panel.colour);
                    for (int tick = 0; tick < 12; ++tick) {
                        EXPECT_GE(ticks[tick], tick < filled ? 2.0 : 1.4)
                            << name << " tick " << tick;
                    }
                }
            }
        }
    }
}

// The ticks at 12, 3, 6 and 9 o'clock lie along the pixel grid, so each covers whole columns or
// rows: across its middle a stroke shows its full colour on a run of pixels as wide as the whole
// number nearest its width, and next to that run at most a quarter of it.
TEST(TickDialOnAPanel, TheAxisTicksCoverWholePixelColumnsAndRows) {
    struct Case {
        const char* name;
        double scale;
        double progress;
        int alpha;  // the stroke's colour alpha, by hand: opaque filled ticks, the light track 0.44
        int core;   // filled 1.8 points wide, the track 1.26: nearest whole pixels at 1× and 2×
        int across; // the row (or column) crossing the tick's middle, 6.93 points from the centre
    };
    const Case cases[] = {
        {"filled@1x", 1, 1.0, 255, 2, 3},
        {"track@1x", 1, 0, 112, 1, 3},
        {"filled@2x", 2, 1.0, 255, 4, 6},
        {"track@2x", 2, 0, 112, 3, 6},
    };
    for (const Case& c : cases) {
        MenuBarTickDial d;
        d.progress = c.progress;
        d.minFilledAlpha = 1.0;
        const QImage image = d.render(c.scale);
        saveDial(image, VELMO_RENDER_DIR, std::string("dial-grid-") + c.name);
        const int side = image.width();
        const int far = side - 1 - c.across;
        // Each axis tick's cross-section as (x, y) of its n-th pixel, n across the whole image.
        const std::function<QPoint(int)> crossings[4] = {
            [&](int n) { return QPoint(n, c.across); }, [&](int n) { return QPoint(far, n); },
            [&](int n) { return QPoint(n, far); }, [&](int n) { return QPoint(c.across, n); }};
        for (int axis = 0; axis < 4; ++axis) {
            int full = 0;
            int strayMost = 0;
            for (int n = 0; n < side; ++n) {
                const QPoint p = crossings[axis](n);
                if (tickOf(p.x(), p.y(), side) != axis * 3) {
                    continue;
                }
                const int a = image.pixelColor(p).alpha();
                if (std::abs(a - c.alpha) <= 2) {
                    ++full;
                } else {
                    strayMost = std::max(strayMost, a);
                }
            }
            EXPECT_EQ(full, c.core) << c.name << " tick " << axis * 3;
            EXPECT_LE(strayMost, c.alpha / 4) << c.name << " tick " << axis * 3;
        }
    }
}

} // namespace
