#include "design/IconTile.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace velmo::design {

IconTile::IconTile(Kit& kit, std::string systemName, IconTileKind kind, double size,
                   QWidget* parent)
    : KitWidget(kit, parent), systemName_(std::move(systemName)), kind_(kind), size_(size) {
    setFixedSize(sizeHint());
}

QSize IconTile::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

IconTile::Palette IconTile::palette(IconTileKind kind, bool isDark) {
    using T = VelmoTheme;
    switch (kind) {
    case IconTileKind::positive:
        if (isDark) {
            return {{T::mintPale.at(0.16), Color::white(0.04), Color::white(0.01)},
                    T::mintPale.at(0.36),
                    T::mintPale,
                    Color::clear()};
        }
        return {{Color::white(), Color::srgb(0.925, 0.964, 0.94), T::mintPale},
                T::mintPale.at(0.7),
                T::tealDeep,
                T::mintPale.at(0.22)};
    case IconTileKind::warm:
        if (isDark) {
            return {
                {Color::srgb(0.886, 0.627, 0.369, 0.16), Color::white(0.04), Color::white(0.01)},
                Color::srgb(0.886, 0.627, 0.369, 0.32),
                Color::srgb(0.949, 0.745, 0.486),
                Color::clear()};
        }
        return {
            {Color::white(), Color::srgb(0.984, 0.925, 0.878), Color::srgb(0.949, 0.847, 0.737)},
            Color::srgb(0.78, 0.478, 0.227, 0.28),
            Color::srgb(0.706, 0.439, 0.196),
            Color::srgb(0.78, 0.478, 0.227, 0.08)};
    case IconTileKind::ink:
        if (isDark) {
            return {{Color::white(0.1), Color::white(0.03), Color::white(0.01)},
                    Color::white(0.14),
                    Color::grey(0.78),
                    Color::clear()};
        }
        return {{Color::white(), Color::srgb(0.962, 0.96, 0.954), Color::srgb(0.902, 0.898, 0.888)},
                Color::black(0.12),
                T::inkSecondary,
                Color::black(0.04)};
    }
    return {};
}

void IconTile::paint(QPainter& p, Kit& kit, const QRectF& frame, const std::string& systemName,
                     IconTileKind kind, bool isDark) {
    const Palette pal = palette(kind, isDark);
    const double size = std::min(frame.width(), frame.height());
    const QRectF tile(frame.center().x() - size / 2, frame.center().y() - size / 2, size, size);
    const double radius = 0.28 * size;
    const QPainterPath shape = continuousRoundedRect(tile, radius);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    drawShadow(p, kit.blurs, shape, {pal.glow, 1, {0, 0.4}});
    QRadialGradient fill(tile.left() + 0.32 * size, tile.top() + 0.30 * size, 0.95 * size);
    fill.setColorAt(0, pal.fill[0].toQColor());
    fill.setColorAt(0.5, pal.fill[1].toQColor());
    fill.setColorAt(1, pal.fill[2].toQColor());
    p.fillPath(shape, fill);
    strokePath(p, continuousRoundedRect(tile.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25),
               0.5, pal.border.toQColor());

    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QImage glyph = kit.icons.render(systemName, Weight::regular, 0.46 * size, pal.glyph, dpr);
    if (!glyph.isNull()) {
        const QSizeF gs = glyph.deviceIndependentSize();
        p.drawImage(
            QPointF(tile.center().x() - gs.width() / 2, tile.center().y() - gs.height() / 2),
            glyph);
    }
    p.restore();
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, kit(), QRectF(rect()), systemName_, kind_, isDark());
}

} // namespace velmo::design
