/*
 * Paints the settings cog: a faint rounded tile under hover and the gear symbol turned by the
 * hover progress, all inside the press motion's transform.
 */
#include "popover/views/CogButton.h"

#include "design/Paint.h"

#include <QPainter>
#include <algorithm>

namespace velmo::popover {

using design::Animation;
using design::Color;

CogButton::CogButton(design::Kit& kit, std::function<void()> action, QWidget* parent)
    : PopoverButton(kit, PressStyle{0.94, 0, Animation::spring(0.25, 0.7)},
                    Animation::spring(0.4, 0.68), std::move(action), parent) {
    setFixedSize(sizeHint());
    setAccessibleTexts(QStringLiteral("Settings"), QStringLiteral("Open Velmo settings."));
}

Color CogButton::symbolColor() const {
    return isDark() ? Color::white(0.44) : design::VelmoTheme::inkMuted;
}

void CogButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = frameRect();
    const QPointF centre = frame.center();
    // Applied first, so the tile and the symbol shrink together about the centre on a press.
    p.setTransform(pressMotion().transform(centre), true);
    // Clamped for the tile only; turn() uses the raw progress, so any overshoot turns the cog a
    // little past 48°.
    const double hover = std::clamp(hoverProgress(), 0.0, 1.0);
    if (hover > 0) {
        p.fillPath(design::continuousRoundedRect(frame, 8), Color::black(0.05 * hover).toQColor());
    }
    // The symbol is rendered at the device pixel ratio, then drawn into a glyphSide square in
    // logical points, so it stays sharp on dense screens.
    const double dpr = devicePixelRatioF();
    const QImage symbol =
        kit().icons.render("gearshape", design::Weight::regular, kSymbolPx, symbolColor(), dpr);
    const double side = design::IconBook::glyphSide(kSymbolPx);
    // Moving the origin to the centre first makes the rotation turn the symbol about its middle.
    p.translate(centre);
    p.rotate(turn());
    p.drawImage(QRectF(-side / 2, -side / 2, side, side), symbol);
}

} // namespace velmo::popover
