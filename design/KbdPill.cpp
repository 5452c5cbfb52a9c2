#include "design/KbdPill.h"

#include "core/HotkeyCombo.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace velmo::design {

namespace {
constexpr double kCapPx = 11;
constexpr double kPadH = 7;
constexpr double kMinSide = 22;
constexpr double kRadius = 5;
} // namespace

QString KbdPill::symbol(const QString& token) {
    const QString t = token.trimmed();
    if (const auto label = core::modifierLabel(t.toStdString())) {
        return QString::fromUtf8(label->data(), static_cast<qsizetype>(label->size()));
    }
    return t.toUpper();
}

QSizeF KbdPill::size(const Kit& kit, const QString& text, int logicalDpiY) {
    const QFontMetricsF fm(kit.fonts.keycap(kCapPx, logicalDpiY));
    return {std::max(kMinSide, fm.horizontalAdvance(text) + 2 * kPadH),
            std::max(kMinSide, fm.height())};
}

void KbdPill::paint(QPainter& p, Kit& kit, const QRectF& frame, const QString& text, bool dark) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(frame, kRadius);
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, (dark ? Color::white(0.1) : Color::srgb(0.998, 0.996, 0.99)).toQColor());
    fill.setColorAt(1, (dark ? Color::white(0.04) : Color::srgb(0.94, 0.936, 0.924)).toQColor());
    p.fillPath(shape, fill);
    strokePath(p, continuousRoundedRect(frame.adjusted(0.3, 0.3, -0.3, -0.3), kRadius - 0.3), 0.6,
               (dark ? Color::white(0.14) : Color::black(0.16)).toQColor());
    // The lower half of the outline, darker, reads as the cap's lip.
    p.save();
    p.setClipRect(
        QRectF(frame.left() - 2, frame.center().y(), frame.width() + 4, frame.height() / 2 + 2));
    strokePath(p, shape, 0.8, (dark ? Color::black(0.45) : Color::black(0.1)).toQColor());
    p.restore();

    const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
    p.setFont(kit.fonts.keycap(kCapPx, dpi));
    if (!dark) {
        p.setPen(Color::white(0.85).toQColor());
        p.drawText(frame.translated(0, 0.5), Qt::AlignCenter, text);
    }
    p.setPen((dark ? Color::srgb(0.941, 0.925, 0.867) : VelmoTheme::ink).toQColor());
    p.drawText(frame, Qt::AlignCenter, text);
    p.restore();
}

QStringList HotkeyPills::tokens(const QString& combo) {
    QStringList out;
    for (const QString& piece : combo.split('+')) {
        if (!piece.trimmed().isEmpty()) {
            out << KbdPill::symbol(piece);
        }
    }
    return out;
}

QString HotkeyPills::text(const QString& combo) {
    return tokens(combo).join('+');
}

QSizeF HotkeyPills::size(const Kit& kit, const QString& combo, int logicalDpiY) {
    double w = 0;
    double h = 0;
    const auto caps = tokens(combo);
    for (const auto& cap : caps) {
        const QSizeF s = KbdPill::size(kit, cap, logicalDpiY);
        w += s.width();
        h = std::max(h, s.height());
    }
    if (caps.size() > 1) {
        w += kSpacing * static_cast<double>(caps.size() - 1);
    }
    return {w, h};
}

void HotkeyPills::paint(QPainter& p, Kit& kit, const QRectF& frame, const QString& combo,
                        bool isDark, int logicalDpiY) {
    double x = frame.left();
    for (const auto& cap : tokens(combo)) {
        const QSizeF s = KbdPill::size(kit, cap, logicalDpiY);
        KbdPill::paint(p, kit,
                       QRectF(x, frame.center().y() - s.height() / 2, s.width(), s.height()), cap,
                       isDark);
        x += s.width() + kSpacing;
    }
}

} // namespace velmo::design
