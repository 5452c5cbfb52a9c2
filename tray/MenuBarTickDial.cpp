#include "tray/MenuBarTickDial.h"

#include "design/values/UnitInterval.h"
#include "design/values/VelmoTheme.h"
#include "monitor/RingState.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmo::tray {
design::Color MenuBarTickDial::fillColor(double clampedProgress) const {
    using design::Color;
    using design::VelmoTheme;
    Color band;
    switch (monitor::ringStateFor(clampedProgress)) {
    case monitor::RingState::critical:
        band = isDark ? VelmoTheme::red : Color::srgb(0.784, 0.22, 0.157);
        break;
    case monitor::RingState::warming:
        band = isDark ? VelmoTheme::orange : Color::srgb(0.824, 0.502, 0.145);
        break;
    case monitor::RingState::healthy:
        band = isDark ? VelmoTheme::green : Color::srgb(0.18, 0.478, 0.302);
        break;
    }
    if (calmOverlay < 0.001) {
        return band;
    }
    return band.mixed(isDark ? VelmoTheme::teal : VelmoTheme::tealDeep, calmOverlay);
}

design::Color MenuBarTickDial::emptyColor() const {
    using design::Color;
    if (isDark) {
        return Color::white(dimmed ? 0.32 : 0.85);
    }
    return Color::black(dimmed ? 0.16 : 0.22);
}

int MenuBarTickDial::filledCount() const {
    if (dimmed) {
        return 0;
    }
    return static_cast<int>(std::floor(design::clampUnit(progress) * tickCount));
}

void MenuBarTickDial::draw(QPainter& painter, const QRectF& frame) const {
    if (tickCount <= 0) {
        return;
    }
    const double p = design::clampUnit(progress);
    const int filled = filledCount();
    const design::Color fill = fillColor(p);
    const double r = std::min(frame.width(), frame.height()) / 2;
    const QPointF centre = frame.center();
    const double inner = r * innerRadiusRatio;
    const double outer = r * outerRadiusRatio;
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < tickCount; ++i) {
        // The first tick points straight up; the rest follow clockwise on screen.
        const double angle = 2 * std::numbers::pi * i / tickCount - std::numbers::pi / 2;
        const QPointF dir(std::cos(angle), std::sin(angle));
        design::Color colour = emptyColor();
        double width = r * emptyStrokeRatio;
        if (i < filled) {
            // The filled run grows more opaque toward its leading edge.
            const double a = filled < 2 ? maxFilledAlpha
                                        : minFilledAlpha + (static_cast<double>(i) / (filled - 1)) *
                                                               (maxFilledAlpha - minFilledAlpha);
            colour = fill.at(a);
            width = r * filledStrokeRatio;
        }
        QPen pen(colour.toQColor(), width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawLine(centre + dir * inner, centre + dir * outer);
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
