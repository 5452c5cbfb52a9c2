/*
 * Lays out and paints the bulk-action banner: a rounded tinted card with an icon tile on the left,
 * a title beside right-aligned capsule buttons, and a subtitle under that row. layoutFor is the
 * only geometry routine. heightForWidth takes its height, and layoutChildren, run on every resize,
 * places the child views from the same result, so the reported height and the placed children
 * always agree. Each BannerActionButton sizes itself from its label's font metrics and paints
 * within a frame whose bleed margins leave room for its shadow and focus ring.
 */
#include "startup/views/BulkBanner.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace velmo::startup {

using design::Color;
using design::FaceSize;
using design::VelmoTheme;
using design::Weight;

namespace {
constexpr double kLabelPx = 11.5;
constexpr double kButtonPadH = 12;
constexpr double kButtonPadV = 6;
constexpr double kTileGap = 12;
constexpr double kTitleGap = 10;
constexpr double kMinFlex = 8;
constexpr double kButtonGap = 8;
constexpr double kSubtitleGap = 4;
} // namespace

// ---- BannerActionButton

BannerActionButton::BannerActionButton(design::Kit& kit, QString label,
                                       std::optional<QString> accessibilityLabel, BannerRole role,
                                       std::function<void()> action, QWidget* parent)
    : KitWidget(kit, parent), label_(std::move(label)),
      accessibilityLabel_(std::move(accessibilityLabel)), role_(role), action_(std::move(action)),
      press_(*this, design::PressBehaviour::frameCapsule(*this), [this] {
          // A button built without an action does nothing when pressed.
          if (action_) {
              action_();
          }
      }) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The size is fixed once, from the label given at construction.
    setFixedSize(sizeHint());
}

std::array<Color, 2> BannerActionButton::gradientColors(BannerRole role) {
    if (role == BannerRole::destructive) {
        return {VelmoTheme::coral, VelmoTheme::redDeep};
    }
    return {VelmoTheme::gold, VelmoTheme::bronze};
}

design::Shadow BannerActionButton::shadow(BannerRole role) {
    if (role == BannerRole::destructive) {
        return {VelmoTheme::redDeep.at(0.32), 3, {0, 1}};
    }
    return {VelmoTheme::bronze.at(0.30), 3, {0, 1}};
}

QSizeF BannerActionButton::frameSize() const {
    const QFontMetricsF fm(geist(kLabelPx, Weight::semibold));
    // Label advance plus 12 on each side, by line height plus 6 above and 6 below.
    return {fm.horizontalAdvance(label_) + 2 * kButtonPadH, fm.height() + 2 * kButtonPadV};
}

QSize BannerActionButton::sizeHint() const {
    const QSizeF f = frameSize();
    // Rounds the frame up, then adds the bleed of 5 left, 4 top, 5 right and 6 bottom. For
    // example, a 60.3×26.2 frame becomes 61×27 and then 71×37.
    return QSize(static_cast<int>(std::ceil(f.width())), static_cast<int>(std::ceil(f.height())))
        .grownBy(bleed());
}

double BannerActionButton::baseline() const {
    // Measured from the capsule's top, so layoutFor can line this up with the title's first
    // baseline.
    return kButtonPadV + QFontMetricsF(geist(kLabelPx, Weight::semibold)).ascent();
}

void BannerActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    const QPainterPath shape = design::capsule(frame);
    design::drawShadow(p, kit().blurs, shape, shadow(role_));
    const auto colors = gradientColors(role_);
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, colors[0].toQColor());
    fill.setColorAt(1, colors[1].toQColor());
    p.fillPath(shape, fill);
    // The inset of 0.25 keeps the 0.5-wide hairline inside the capsule's edge.
    design::strokePath(p, design::capsule(frame.adjusted(0.25, 0.25, -0.25, -0.25)), 0.5,
                       Color::white(0.18).toQColor());
    p.setFont(geist(kLabelPx, Weight::semibold));
    p.setPen(Color::white().toQColor());
    p.drawText(frame, Qt::AlignCenter, label_);
    if (hasFocus()) {
        // The focus ring sits 1.5 outside the frame, inside the bleed margins.
        design::strokePath(
            p, design::capsule(frame.adjusted(-1.5, -1.5, 1.5, 1.5)), 1.5,
            (isDark() ? VelmoTheme::mintPale : VelmoTheme::tealDeep).at(0.7).toQColor());
    }
}

// ---- BulkBanner

BulkBanner::BulkBanner(design::Kit& kit, Kind kind, QString title, QString subtitle,
                       std::vector<Action> actions, QWidget* parent)
    : KitWidget(kit, parent), kind_(kind),
      title_(new ParagraphView(kit,
                               {{std::move(title), FaceSize::geist(12.5, Weight::medium),
                                 Color::white(0.88), VelmoTheme::ink}},
                               0, true, this)),
      subtitle_(new ParagraphView(kit,
                                  {{std::move(subtitle), FaceSize::geist(11.5, Weight::regular),
                                    Color::white(0.62), VelmoTheme::inkSecondary}},
                                  1.5, true, this)) {
    // Buttons keep the order of `actions`, which becomes their left-to-right order.
    for (auto& a : actions) {
        buttons_.push_back(new BannerActionButton(kit, std::move(a.label),
                                                  std::move(a.accessibilityLabel), a.role,
                                                  std::move(a.action), this));
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Height-for-width lets the parent layout ask heightForWidth once the width is known.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

Color BulkBanner::tint() const {
    return kind_ == Kind::leftover ? VelmoTheme::coral : VelmoTheme::gold;
}

std::string BulkBanner::symbol() const {
    return kind_ == Kind::leftover ? "trash" : "arrow.triangle.2.circlepath";
}

Color BulkBanner::symbolColor() const {
    return kind_ == Kind::leftover ? VelmoTheme::redDeep : VelmoTheme::bronze;
}

Color BulkBanner::borderColor() const {
    return kind_ == Kind::leftover ? VelmoTheme::coral.at(0.26) : VelmoTheme::gold.at(0.32);
}

Color BulkBanner::fillColor() const {
    return tint().at(isDark() ? 0.08 : 0.06);
}

QRectF BulkBanner::iconTileRect() const {
    return {kPad, kPad + 1, kTile, kTile};
}

BulkBanner::Layout BulkBanner::layoutFor(int width) const {
    Layout out;
    // The text column starts at 14 + 28 + 12 = 54. At width 480 the column is 480 − 54 − 14 = 412,
    // and it never drops below 1.
    const double left = kPad + kTile + kTileGap;
    const double column = std::max(1.0, width - left - kPad);
    double buttonsW = 0;
    for (const auto* b : buttons_) {
        buttonsW += (buttonsW > 0 ? kButtonGap : 0) + b->frameSize().width();
    }
    // The buttons keep their width; the title wraps in what is left.
    const double titleW = std::max(1.0, column - kTitleGap - kMinFlex -
                                            (buttons_.empty() ? 0 : kTitleGap + buttonsW));
    const double titleH = title_->heightForWidth(static_cast<int>(titleW));

    // The title's first baseline and the buttons' label baselines line up.
    const double titleBase = title_->paragraph().firstBaseline();
    const double buttonBase = buttons_.empty() ? 0 : buttons_.front()->baseline();
    // The deeper baseline sets the shared line and the other element moves down to it. With a
    // title baseline of 12 and a button baseline of 16, line = 16, titleTop = 18 and buttonTop =
    // 14.
    const double line = std::max(titleBase, buttonBase);
    const double titleTop = kPad + line - titleBase;
    const double buttonTop = kPad + line - buttonBase;
    out.title = {left, titleTop, titleW, titleH};
    double rowBottom = titleTop + titleH;
    // Buttons end flush with the column's right edge.
    double x = left + column - buttonsW;
    for (const auto* b : buttons_) {
        const QSizeF f = b->frameSize();
        out.buttons.emplace_back(x, buttonTop, f.width(), f.height());
        rowBottom = std::max(rowBottom, buttonTop + f.height());
        x += f.width() + kButtonGap;
    }
    // The subtitle spans the full column, 4 below whichever of the title and the buttons reaches
    // lower.
    const double subtitleH = subtitle_->heightForWidth(static_cast<int>(column));
    out.subtitle = {left, rowBottom + kSubtitleGap, column, subtitleH};
    // Content is at least 29 (the tile's 1 offset plus its 28), so the tile fits even beside short
    // text. The height is 28 of padding plus content, rounded up.
    const double content = std::max(1 + kTile, out.subtitle.bottom() - kPad);
    out.height = std::ceil(2 * kPad + content);
    return out;
}

int BulkBanner::heightForWidth(int width) const {
    return static_cast<int>(layoutFor(width).height);
}

void BulkBanner::layoutChildren() {
    const Layout l = layoutFor(width());
    title_->setGeometry(l.title.toAlignedRect());
    subtitle_->setGeometry(l.subtitle.toAlignedRect());
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const QRectF& r = l.buttons[i];
        // Left and top are rounded to the nearest pixel; width and height are rounded up so the
        // frame is never cut.
        buttons_[i]->setFrameGeometry(
            QRect(static_cast<int>(std::round(r.left())), static_cast<int>(std::round(r.top())),
                  static_cast<int>(std::ceil(r.width())), static_cast<int>(std::ceil(r.height()))));
    }
}

void BulkBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    // The card tint is 6% opaque in the light look and 8% in the dark one.
    p.fillPath(design::continuousRoundedRect(frame, kRadius), fillColor().toQColor());
    design::strokePath(
        p, design::continuousRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), kRadius - 0.25),
        0.5, borderColor().toQColor());
    const QRectF tile = iconTileRect();
    p.fillPath(design::continuousRoundedRect(tile, 8), tint().at(0.22).toQColor());
    const double side = design::IconBook::glyphSide(13);
    // The glyph is rendered at the device pixel ratio and centred in the tile using its logical
    // side.
    const QImage glyph =
        kit().icons.render(symbol(), Weight::semibold, 13, symbolColor(), devicePixelRatioF());
    p.drawImage(QPointF(tile.center().x() - side / 2, tile.center().y() - side / 2), glyph);
}

} // namespace velmo::startup
