/*
 * Builds and lays out the onboarding cards. An ExplainerCard stacks its rows with a divider
 * between each pair, then one more divider and a status line. Its frameHeightFor and resizeEvent
 * walk the same stack with the same padding and spacing, so the height a screen asks for is the
 * height the layout fills. A ProblemCard stacks a warning header, its step texts and a
 * left-aligned row of secondary buttons the same way. Both paint a rounded gradient frame with a
 * 0.5 px inner stroke; only the explainer casts shadows, scaled by how opaque its fill is.
 */
#include "windows/onboarding/OnboardingCards.h"

#include "windows/common/OnboardingDrawing.h"
#include "windows/common/TextBlock.h"
#include "windows/onboarding/OnboardingButtons.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace velmo::windows {

using design::Color;
using design::FaceSize;
using design::VelmoTheme;
using design::Weight;

namespace {

// The toolkit's body size, which symbols without a size of their own take.
constexpr double kDefaultSymbolPx = 13;

// Row title: medium 13 pt, near-white in the dark look and ink in the light one.
TextBlock::Style rowTitleStyle() {
    return {FaceSize::geist(13, Weight::medium),
            LookColor{Color::srgb(0.95, 0.95, 0.97), VelmoTheme::ink}};
}

// Row bodies and problem steps share size, alignment and wrapping; they differ only in the dark
// look's alpha.
TextBlock::Style rowBodyStyle() {
    return {FaceSize::geist(12, Weight::regular),
            LookColor{Color::white(0.56), VelmoTheme::inkMuted}, Qt::AlignLeft, 2};
}

TextBlock::Style stepStyle() {
    return {FaceSize::geist(12, Weight::regular),
            LookColor{Color::white(0.6), VelmoTheme::inkMuted}, Qt::AlignLeft, 2};
}

// The problem card's header: a warning sign and the title, read as a heading.
class ProblemHeader final : public design::KitWidget {
public:
    static constexpr double kGap = 8;

    ProblemHeader(design::Kit& kit, QString title, QWidget* parent)
        : KitWidget(kit, parent), title_(std::move(title)) {}

    double symbolSide() const { return design::IconBook::glyphSide(kDefaultSymbolPx); }
    QFont titleFont() const { return geist(13, Weight::medium); }
    // The taller of the symbol and one title line, so neither is clipped; the title is drawn on a
    // single line.
    double heightFor() const { return std::max(symbolSide(), QFontMetricsF(titleFont()).height()); }

    QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
    QString accessibleName() const override { return title_; }
    // Children are hidden so the header is read as a single heading named by its title.
    bool accessibleChildrenHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = symbolSide();
        // The symbol is centred in a square of its own side at the left edge, and centred
        // vertically.
        drawSymbol(p, kit(), "exclamationmark.triangle.fill", Weight::regular, kDefaultSymbolPx,
                   VelmoTheme::orange, {side / 2, height() / 2.0}, devicePixelRatioF());
        p.setFont(titleFont());
        p.setPen((isDark() ? Color::white(0.85) : VelmoTheme::ink).toQColor());
        // The title begins one gap after the symbol and takes the rest of the width.
        const double x = side + kGap;
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    }

private:
    QString title_;
};

} // namespace

// --- CardDivider

CardDivider::CardDivider(design::Kit& kit, const OnboardingTheme& theme, QWidget* parent)
    : KitWidget(kit, parent), theme_(theme) {
    setFixedHeight(1);
}

void CardDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // In right-to-left layouts the line starts at 0, so the indent moves to the right end; the
    // length, width minus the indent, is the same either way and never negative.
    const double left = layoutDirection() == Qt::RightToLeft ? 0 : kIndent;
    p.fillRect(QRectF(left, 0, std::max(0.0, width() - kIndent), 1), color().toQColor());
}

// --- ExplainerRowView

ExplainerRowView::ExplainerRowView(design::Kit& kit, ExplainerRow row, QWidget* parent)
    : KitWidget(kit, parent), row_(std::move(row)),
      title_(new TextBlock(kit, QString::fromStdString(row_.title), rowTitleStyle(), this)),
      body_(new TextBlock(kit, QString::fromStdString(row_.body), rowBodyStyle(), this)) {}

// Reads as one sentence: a title "Step" and body "Do it" give "Step. Do it".
QString ExplainerRowView::accessibleName() const {
    return QString::fromStdString(row_.title + ". " + row_.body);
}

// The texts take what is left after the tile and gap, at least 1 px; the row is as tall as the
// taller of the text stack and the tile with its top offset.
double ExplainerRowView::heightFor(double width) const {
    const double textWidth = std::max(1.0, width - kTile - kGap);
    const double texts = title_->heightFor(textWidth) + kTitleGap + body_->heightFor(textWidth);
    return std::max(kTileTop + kTile, texts);
}

// Mirrors heightFor: the title sits at the top of the text column and the body one title gap below
// it.
void ExplainerRowView::resizeEvent(QResizeEvent*) {
    const double x = kTile + kGap;
    const double textWidth = std::max(1.0, width() - x);
    const double titleH = title_->heightFor(textWidth);
    title_->setGeometry(QRectF(x, 0, textWidth, titleH).toAlignedRect());
    body_->setGeometry(
        QRectF(x, titleH + kTitleGap, textWidth, body_->heightFor(textWidth)).toAlignedRect());
}

void ExplainerRowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = tileRect();
    p.fillPath(design::continuousRoundedRect(tile, kTileRadius),
               row_.iconBackground.pick(isDark()).toQColor());
    drawSymbol(p, kit(), row_.icon, Weight::semibold, 14, row_.iconColor, tile.center(),
               devicePixelRatioF());
}

// --- StatusLine

StatusLine::StatusLine(design::Kit& kit, StatusTone tone, QString text, QWidget* parent)
    : KitWidget(kit, parent), tone_(tone), text_(std::move(text)),
      label_(new TextBlock(kit, text_,
                           {FaceSize::geist(12, Weight::regular),
                            LookColor{Color::white(0.72), VelmoTheme::inkSecondary}},
                           this)) {}

// At least the dot's height, so a short label never crops the dot.
double StatusLine::heightFor(double width) const {
    return std::max(kDot, label_->heightFor(std::max(1.0, width - textX())));
}

QPointF StatusLine::dotCentre() const {
    return {kLeading + kDot / 2, height() / 2.0};
}

void StatusLine::resizeEvent(QResizeEvent*) {
    const double w = std::max(1.0, width() - textX());
    const double h = label_->heightFor(w);
    label_->setGeometry(QRectF(textX(), (height() - h) / 2, w, h).toAlignedRect());
}

void StatusLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Color tint = toneColor(tone_);
    const QPointF c = dotCentre();
    p.setPen(Qt::NoPen);
    p.setBrush(tint.toQColor());
    p.drawEllipse(c, kDot / 2, kDot / 2);
    // The outline scales with the circle: radius and line width both grow by the factor.
    QPen ring(tint.at(0.35).toQColor(), 2 * kRingScale);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, kDot / 2 * kRingScale, kDot / 2 * kRingScale);
}

// --- ExplainerCard

ExplainerCard::ExplainerCard(design::Kit& kit, const OnboardingTheme& theme,
                             std::vector<ExplainerRow> rows, StatusTone tone, QString status,
                             QWidget* parent)
    : OnboardingCard(kit, parent), theme_(theme) {
    for (auto& row : rows) {
        // A divider goes only between rows, and one more after the loop separates the status line.
        // So n rows get n dividers, and even zero rows get one, which stack relies on for
        // dividers_.back().
        if (!rows_.empty()) {
            dividers_.push_back(new CardDivider(kit, theme_, this));
        }
        rows_.push_back(new ExplainerRowView(kit, std::move(row), this));
    }
    dividers_.push_back(new CardDivider(kit, theme_, this));
    status_ = new StatusLine(kit, tone, std::move(status), this);
}

std::vector<design::Shadow> ExplainerCard::shadows() const {
    const bool dark = isDark();
    // A shadow is cast by what the card covers: its fill is opaque in the light look and only a
    // few percent in the dark one (the mean of its gradient), where the shadows all but vanish
    // instead of darkening the card from beneath.
    const auto look = theme_.look(dark);
    // Example: in a light look with opaque card colours cover is 1 and both shadows use 4% black;
    // in a dark look with cover 0.05 they drop to 1% and 0.7%.
    const double cover = (look.cardTop.a + look.cardBottom.a) / 2;
    return {{Color::black((dark ? 0.2 : 0.04) * cover), 2, {0, 1}},
            {Color::black((dark ? 0.14 : 0.04) * cover), 10, {0, 5}}};
}

QMargins ExplainerCard::bleed() const {
    // Reaches of the wider shadow, which covers the narrower one's.
    const design::Shadow wide{Color::black(), 10, {0, 5}};
    const int reach = static_cast<int>(design::shadowReach(wide));
    return {reach, reach, reach, reach};
}

// Interleaves children in paint order: 3 rows give row, divider, row, divider, row, divider,
// status, 7 widgets.
std::vector<QWidget*> ExplainerCard::stack() const {
    std::vector<QWidget*> out;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i > 0) {
            out.push_back(dividers_[i - 1]);
        }
        out.push_back(rows_[i]);
    }
    out.push_back(dividers_.back());
    out.push_back(status_);
    return out;
}

// Rows and the status line measure themselves; anything else in the stack is a divider, 1 px like
// its fixed height.
double ExplainerCard::childHeight(QWidget* child, double width) const {
    if (auto* row = dynamic_cast<ExplainerRowView*>(child)) {
        return row->heightFor(width);
    }
    if (child == status_) {
        return status_->heightFor(width);
    }
    return 1; // a divider
}

// Padding on both sides plus every child, with spacing only between children: one row gives
// 2·padding + row + 1 + status + 2·spacing.
double ExplainerCard::frameHeightFor(double frameWidth) const {
    const double inner = std::max(1.0, frameWidth - 2 * kPadding);
    double h = 2 * kPadding;
    const auto children = stack();
    for (std::size_t i = 0; i < children.size(); ++i) {
        h += childHeight(children[i], inner) + (i > 0 ? kSpacing : 0);
    }
    return h;
}

// Places the stack top-down inside the padding with exactly the heights and spacing frameHeightFor
// counts.
void ExplainerCard::resizeEvent(QResizeEvent*) {
    const QRectF frame = frameRect();
    const double inner = std::max(1.0, frame.width() - 2 * kPadding);
    double y = frame.top() + kPadding;
    for (QWidget* child : stack()) {
        const double h = childHeight(child, inner);
        child->setGeometry(QRectF(frame.left() + kPadding, y, inner, h).toAlignedRect());
        y += h + kSpacing;
    }
}

void ExplainerCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto look = theme_.look(isDark());
    const QRectF frame = frameRect();
    const QPainterPath shape = design::continuousRoundedRect(frame, kCornerRadius);
    // The shadows go down first, then the gradient fill over them, then the inner stroke.
    for (const auto& shadow : shadows()) {
        design::drawShadow(p, kit().blurs, shape, shadow);
    }
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, look.cardTop.toQColor());
    fill.setColorAt(1, look.cardBottom.toQColor());
    p.fillPath(shape, fill);
    strokeInside(p, frame, kCornerRadius, 0.5, look.cardBorder.toQColor());
}

// --- ProblemCard

ProblemCard::ProblemCard(design::Kit& kit, QString title, std::vector<QString> steps,
                         std::vector<CardButton> buttons, QWidget* parent)
    : OnboardingCard(kit, parent), title_(std::move(title)),
      header_(new ProblemHeader(kit, title_, this)) {
    for (auto& step : steps) {
        steps_.push_back(new TextBlock(kit, std::move(step), stepStyle(), this));
    }
    for (auto& b : buttons) {
        // Each button runs its action directly; a button whose action is empty does nothing when
        // pressed.
        auto* button = new SecondaryButton(kit, std::move(b.title), std::move(b.action), this);
        button->setAccessibleHint(std::move(b.accessibleHint));
        buttons_.push_back(button);
    }
}

double ProblemCard::headerHeight() const {
    // header_ is always made as a ProblemHeader in the constructor, which this cast relies on.
    return static_cast<const ProblemHeader*>(header_)->heightFor();
}

// The tallest button's frame height, or 0 when there are none.
double ProblemCard::buttonRowHeight() const {
    double h = 0;
    for (const auto* b : buttons_) {
        h = std::max(h, static_cast<double>(b->frameSize().height()));
    }
    return h;
}

// The header comes first, then each step one spacing below the last. Only when there are buttons
// is spacing plus the buttons' extra top gap plus the row added, so a card without buttons leaves
// that gap out too.
double ProblemCard::frameHeightFor(double frameWidth) const {
    const double inner = std::max(1.0, frameWidth - 2 * kPadding);
    double h = 2 * kPadding + headerHeight();
    for (const auto* step : steps_) {
        h += kSpacing + step->heightFor(inner);
    }
    if (!buttons_.empty()) {
        h += kSpacing + kButtonsTop + buttonRowHeight();
    }
    return h;
}

void ProblemCard::resizeEvent(QResizeEvent*) {
    const QRectF frame = frameRect();
    const double x = frame.left() + kPadding;
    const double inner = std::max(1.0, frame.width() - 2 * kPadding);
    double y = frame.top() + kPadding;
    header_->setGeometry(QRectF(x, y, inner, headerHeight()).toAlignedRect());
    y += headerHeight();
    for (auto* step : steps_) {
        const double h = step->heightFor(inner);
        // Each step sits one spacing below what came before, matching frameHeightFor.
        step->setGeometry(QRectF(x, y + kSpacing, inner, h).toAlignedRect());
        y += kSpacing + h;
    }
    if (buttons_.empty()) {
        return;
    }
    y += kSpacing + kButtonsTop;
    const double rowH = buttonRowHeight();
    double bx = x;
    // Buttons run left to right from the padding, one spacing apart, each centred vertically in
    // the row; they do not wrap.
    for (auto* b : buttons_) {
        const QSize s = b->frameSize();
        b->setFrameGeometry(QRect(static_cast<int>(std::round(bx)),
                                  static_cast<int>(std::round(y + (rowH - s.height()) / 2)),
                                  s.width(), s.height()));
        bx += s.width() + kSpacing;
    }
}

void ProblemCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    const QRectF frame = frameRect();
    const QPainterPath shape = design::continuousRoundedRect(frame, kCornerRadius);
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    // An orange tint, stronger in the dark look, fading toward the bottom; no shadow is drawn for
    // this card.
    fill.setColorAt(0, VelmoTheme::orange.at(dark ? 0.18 : 0.12).toQColor());
    fill.setColorAt(1, VelmoTheme::orange.at(dark ? 0.10 : 0.04).toQColor());
    p.fillPath(shape, fill);
    strokeInside(p, frame, kCornerRadius, 0.5, VelmoTheme::orange.at(0.3).toQColor());
}

} // namespace velmo::windows
