#include "design/SettingsCard.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace velmo::design {

namespace {
constexpr double kRadius = 12;
} // namespace

void drawCardShadow(QPainter& p, BlurCache& cache, const QRectF& frame, double radius,
                    const Shadow& shadow) {
    const double sigma = shadow.radius / 2;
    // Half the short height: the corners' reach (a continuous corner reaches about 1.53 times
    // its radius) and the blur's beyond it, with room to spare.
    const double half = std::ceil(2 * radius + 3 * sigma + 2);
    if (shadow.color.a <= 0 || frame.height() <= 2 * half + 1) {
        drawShadow(p, cache, continuousRoundedRect(frame, radius), shadow);
        return;
    }
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QPointF origin;
    QImage tinted = cache.blurredMask(
        continuousRoundedRect(QRectF(frame.topLeft(), QSizeF(frame.width(), 2 * half)), radius),
        sigma, dpr, origin);
    {
        QPainter t(&tinted);
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), shadow.color.toQColor());
    }
    // In the mask's own pixels: the row half-way down the short shape, drawn over the height
    // the card has beyond the short one.
    const int middle = static_cast<int>(std::lround((frame.top() + half - origin.y()) * dpr));
    const double stretch = frame.height() - 2 * half;
    const QPointF at = origin + shadow.offset;
    const double width = tinted.width() / dpr;
    const double above = middle / dpr;
    const int below = tinted.height() - middle;
    p.drawImage(QRectF(at.x(), at.y(), width, above), tinted, QRectF(0, 0, tinted.width(), middle));
    p.drawImage(QRectF(at.x(), at.y() + above, width, stretch), tinted,
                QRectF(0, middle, tinted.width(), 1));
    p.drawImage(QRectF(at.x(), at.y() + above + stretch, width, below / dpr), tinted,
                QRectF(0, middle, tinted.width(), below));
}

SettingsCard::SettingsCard(Kit& kit, QWidget* parent)
    : KitWidget(kit, parent), layout_(new QVBoxLayout(this)) {
    layout_->setSpacing(0);
    layout_->setContentsMargins(bleed());
}

void SettingsCard::addRow(QWidget* row) {
    layout_->addWidget(row);
}

void SettingsCard::addRowWithHairline(QWidget* row) {
    if (layout_->count() > 0) {
        layout_->addWidget(new CardHairline(kit(), this));
    }
    layout_->addWidget(row);
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    const QRectF frame = frameRect();
    const QPainterPath shape = continuousRoundedRect(frame, kRadius);

    // A shadow is cast by what the card covers: its fill is opaque in the light look and only
    // a few percent in the dark one (the mean of its gradient), so there the shadows all but
    // vanish, as they should under glass. The second shadow falls around the first.
    const double cover = dark ? (0.045 + 0.022) / 2 : 1.0;
    drawCardShadow(p, kit().blurs, frame, kRadius,
                   {Color::black((dark ? 0.18 : 0.05) * cover), 10, {0, 4}});
    drawCardShadow(p, kit().blurs, frame, kRadius,
                   {Color::black((dark ? 0.26 : 0.04) * cover), 2, {0, 1}});

    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, (dark ? Color::white(0.045) : Color::srgb(0.996, 0.992, 0.984)).toQColor());
    fill.setColorAt(1, (dark ? Color::white(0.022) : Color::srgb(0.972, 0.965, 0.948)).toQColor());
    p.fillPath(shape, fill);
    strokePath(p, continuousRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), 11.75), 0.5,
               (dark ? Color::white(0.1) : Color::black(0.08)).toQColor());

    // The sheen along the upper edge fades out by the middle and never reaches the bottom.
    p.save();
    p.setClipRect(QRectF(frame.left() - 1, frame.top() - 1, frame.width() + 2,
                         std::max(0.0, frame.height() - 26 + 1)));
    QLinearGradient sheen(frame.topLeft(), QPointF(frame.left(), frame.center().y()));
    sheen.setColorAt(0, Color::white(dark ? 0.14 : 0.95).toQColor());
    sheen.setColorAt(1, Color::white(0).toQColor());
    strokePath(p, continuousRoundedRect(frame.adjusted(0.35, 0.35, -0.35, -0.35), 11.65), 0.7,
               sheen);
    p.restore();
}

CardHairline::CardHairline(Kit& kit, QWidget* parent) : KitWidget(kit, parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CardHairline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double left = layoutDirection() == Qt::RightToLeft ? 0 : kIndent;
    const double span = std::max(0.0, width() - kIndent);
    p.fillRect(QRectF(left, 0, span, 1), color().toQColor());
}

} // namespace velmo::design
