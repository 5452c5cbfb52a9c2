#include "tray/MenuBarTickDial.h"

#include "design/values/UnitInterval.h"
#include "design/values/VelmoTheme.h"
#include "monitor/RingState.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmo::tray {

// A tray item is never told its panel's colour, and a panel's colour is its own, not the look's:
// every colour here reads on a white panel and on a black one alike. The filled ticks are
// mid-tones, at least 2:1 against either at the run's faintest opacity; the track is a
// translucent grey, at least 1.4:1 against either (1.5 and more here, for the rounding of 8-bit
// pixels). The light look's track leans dark and the dark look's light, so each still reads best
// on the panel its look suggests.
namespace {

struct LookColors {
    design::Color healthy, warming, critical, calm, track, trackDimmed;
};

using design::Color;

constexpr LookColors kLight{.healthy = Color::srgb(0.18, 0.478, 0.302),
                            .warming = Color::srgb(0.824, 0.502, 0.145),
                            .critical = Color::srgb(0.784, 0.22, 0.157),
                            .calm = design::VelmoTheme::tealDeep,
                            .track = Color::srgb(0.47, 0.47, 0.47, 0.44),
                            .trackDimmed = Color::srgb(0.5, 0.5, 0.5, 0.35)};

// The brand's green, orange and teal darkened (to 0.8, 0.9 and 0.9 of each component), keeping
// their hues: at full brightness they fade into a white panel. Its red is a mid-tone already.
constexpr LookColors kDark{.healthy = Color::srgb(0.298, 0.639, 0.427),
                           .warming = Color::srgb(0.851, 0.475, 0.114),
                           .critical = design::VelmoTheme::red,
                           .calm = Color::srgb(0.38, 0.592, 0.576),
                           .track = Color::srgb(0.71, 0.71, 0.71, 0.69),
                           .trackDimmed = Color::srgb(0.64, 0.64, 0.64, 0.49)};

} // namespace

design::Color MenuBarTickDial::fillColor(double clampedProgress) const {
    const LookColors& look = isDark ? kDark : kLight;
    design::Color band;
    switch (monitor::ringStateFor(clampedProgress)) {
    case monitor::RingState::critical:
        band = look.critical;
        break;
    case monitor::RingState::warming:
        band = look.warming;
        break;
    case monitor::RingState::healthy:
        band = look.healthy;
        break;
    }
    if (calmOverlay < 0.001) {
        return band;
    }
    return band.mixed(look.calm, calmOverlay);
}

design::Color MenuBarTickDial::emptyColor() const {
    const LookColors& look = isDark ? kDark : kLight;
    return dimmed ? look.trackDimmed : look.track;
}

int MenuBarTickDial::filledCount() const {
    if (dimmed) {
        return 0;
    }
    return static_cast<int>(std::floor(design::clampUnit(progress) * tickCount));
}

namespace {

// One kind of tick's stroke on the device's pixel grid. Its core is the whole number of pixels
// nearest its width, and the stroke's axis is placed so that the core's edges fall on pixel
// boundaries (through a boundary for an even core, through a pixel's middle for an odd one), so a
// tick at 12, 3, 6 or 9 o'clock covers whole columns or rows. Centred on the frame's middle, a
// pixel corner, a 1.26-pixel track tick would spread over two columns at 63 % and fade into the
// panel. The stroke is never thinner than designed, which would make it fainter: a width a little
// over its core spills a faint fringe either side. The axis moves by half a pixel at most.
struct SnappedStroke {
    QPointF centre;
    double width;
};

SnappedStroke snapped(const QTransform& toDevice, QPointF centre, double width) {
    const double scale = std::max(toDevice.m11(), 1e-6);
    const double core = std::max(1.0, std::round(width * scale));
    const QPointF c = toDevice.map(centre);
    const auto onGrid = [core](double v) { return std::floor(v - core / 2 + 0.5) + core / 2; };
    return {toDevice.inverted().map(QPointF(onGrid(c.x()), onGrid(c.y()))),
            std::max(core, width * scale) / scale};
}

} // namespace

void MenuBarTickDial::draw(QPainter& painter, const QRectF& frame) const {
    if (tickCount <= 0) {
        return;
    }
    const double p = design::clampUnit(progress);
    const int filled = filledCount();
    const design::Color fill = fillColor(p);
    const double r = std::min(frame.width(), frame.height()) / 2;
    const QTransform toDevice = painter.deviceTransform();
    const SnappedStroke filledStroke = snapped(toDevice, frame.center(), r * filledStrokeRatio);
    const SnappedStroke emptyStroke = snapped(toDevice, frame.center(), r * emptyStrokeRatio);
    const double inner = r * innerRadiusRatio;
    const double outer = r * outerRadiusRatio;
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < tickCount; ++i) {
        // The first tick points straight up; the rest follow clockwise on screen.
        const double angle = 2 * std::numbers::pi * i / tickCount - std::numbers::pi / 2;
        const QPointF dir(std::cos(angle), std::sin(angle));
        design::Color colour = emptyColor();
        SnappedStroke stroke = emptyStroke;
        if (i < filled) {
            // The filled run grows more opaque toward its leading edge.
            const double a = filled < 2 ? maxFilledAlpha
                                        : minFilledAlpha + (static_cast<double>(i) / (filled - 1)) *
                                                               (maxFilledAlpha - minFilledAlpha);
            colour = fill.at(a);
            stroke = filledStroke;
        }
        QPen pen(colour.toQColor(), stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawLine(stroke.centre + dir * inner, stroke.centre + dir * outer);
    }
}

QImage MenuBarTickDial::render(double scale) const {
    const int side = static_cast<int>(std::lround(kImageSize * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    draw(painter, QRectF(kPadding, kPadding, kImageSize - 2 * kPadding, kImageSize - 2 * kPadding));
    painter.end();
    return image;
}

} // namespace velmo::tray
