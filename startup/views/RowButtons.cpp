/*
 * Implements the capsule action buttons on a row. RowActionButton measures its frame once, paints
 * a shadowed gradient capsule with a glyph and a title, and scales it about its centre by
 * spring-driven hover and press progress. Each subclass picks the symbol, title and tooltip and
 * returns its colours from look. The Quit button ties its active state to being enabled.
 */
#include "startup/views/RowButtons.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace velmo::startup {

using design::Animation;
using design::Color;
using design::IconBook;
using design::VelmoTheme;
using design::Weight;

namespace {

// Glyph and title sizes, with the padding before the glyph, after the title and between the two.
constexpr double kSymbolPx = 9;
constexpr double kTitlePx = 11.5;
constexpr double kLeadPad = 10;
constexpr double kTrailPad = 12;
constexpr double kGap = 5;

// The deep end of the Enable gradient, also used to tint its shadow.
const Color kGreenDeep = Color::srgb(0.18, 0.478, 0.302);

} // namespace

RowActionButton::RowActionButton(design::Kit& kit, std::string symbol, Weight symbolWeight,
                                 QString title, std::function<void()> action, QWidget* parent)
    : KitWidget(kit, parent), symbol_(std::move(symbol)), symbolWeight_(symbolWeight),
      title_(std::move(title)), action_(std::move(action)), hoverProgress_(kit.clock, 0),
      pressProgress_(kit.clock, 0),
      press_(*this, design::PressBehaviour::frameCapsule(*this), [this] {
          // The action is checked before calling, so a button built without one does nothing when
          // pressed.
          if (action_) {
              action_();
          }
      }) {
    // Each animation step asks for a repaint, which reads the progress again through scale.
    hoverProgress_.setOnChange([this] { update(); });
    pressProgress_.setOnChange([this] { update(); });
    press_.setOnPressedChange([this](bool pressed) {
        // Press springs toward 1 and release springs back toward 0; scale blends the two by this
        // progress.
        pressProgress_.animate(pressed ? 1.0 : 0.0, Animation::spring(0.18, 0.6));
    });
    // WA_Hover makes Qt send hover events to the widget.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The size is fixed from the measured frame, so the button neither grows nor shrinks in a
    // layout.
    setFixedSize(sizeHint());
}

QSizeF RowActionButton::frameSize() const {
    // Measured once on the first call and kept in frameSize_ for later calls.
    if (!frameSize_) {
        const QFontMetricsF fm(geist(kTitlePx, Weight::semibold));
        // With a title advance of 30, the width is 10 + glyph side + 5 + 30 + 12, at the fixed
        // height.
        frameSize_ = QSizeF(kLeadPad + IconBook::glyphSide(kSymbolPx) + kGap +
                                fm.horizontalAdvance(title_) + kTrailPad,
                            kHeight);
    }
    return *frameSize_;
}

QSize RowActionButton::sizeHint() const {
    const QSizeF f = frameSize();
    // The frame is rounded up and grown by bleed(), which leaves room to draw outside the frame.
    return QSize(static_cast<int>(std::ceil(f.width())), static_cast<int>(std::ceil(f.height())))
        .grownBy(bleed());
}

void RowActionButton::setHovered(bool hovered) {
    if (!isEnabled()) {
        // A disabled button is never treated as hovered.
        hovered = false;
    }
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    hoverProgress_.animate(hovered ? 1.0 : 0.0, Animation::spring(0.22, 0.7));
}

double RowActionButton::scale() const {
    if (!isEnabled()) {
        return 1.0;
    }
    const double h = hoverProgress_.value();
    const double pr = pressProgress_.value();
    // The press progress blends between the hovered scale and the pressed scale: with pr 1 the
    // result is kPressedScale whatever the hover, and with h 0 and pr 0.5 it is 0.5 + 0.5 ×
    // kPressedScale.
    return (1 + (kHoverScale - 1) * h) * (1 - pr) + kPressedScale * pr;
}

void RowActionButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange && !isEnabled()) {
        setHovered(false);
        // On disabling, both progresses jump to 0 at once, so the button shows at rest without
        // easing back.
        hoverProgress_.set(0);
        pressProgress_.set(0);
    }
    KitWidget::changeEvent(e);
}

void RowActionButton::setAccessibleTexts(AccessibleTexts texts) {
    // The name is compared before the move; a new name sends NameChanged, and anything else sends
    // ValueChanged.
    const bool nameChanged = texts.name != texts_.name;
    texts_ = std::move(texts);
    notifyAccessibleChange(nameChanged ? QAccessible::NameChanged : QAccessible::ValueChanged);
}

void RowActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look lk = look();
    const QRectF rest = frameRect();
    const double s = scale();
    p.save();
    // Translate, scale, translate back: the capsule grows or shrinks about its own centre.
    p.translate(rest.center());
    p.scale(s, s);
    p.translate(-rest.center());

    const QPainterPath shape = design::capsule(rest);
    design::drawShadow(p, kit().blurs, shape, lk.shadow);
    QLinearGradient fill(rest.topLeft(), rest.bottomLeft());
    fill.setColorAt(0, lk.fillTop.toQColor());
    fill.setColorAt(1, lk.fillBottom.toQColor());
    p.fillPath(shape, fill);
    // The 0.5-wide stroke runs on a capsule inset by 0.25, so its outer edge lies on the frame
    // edge.
    design::strokePath(p, design::capsule(rest.adjusted(0.25, 0.25, -0.25, -0.25)), 0.5,
                       lk.border.toQColor());

    const double side = IconBook::glyphSide(kSymbolPx);
    const QImage glyph =
        kit().icons.render(symbol_, symbolWeight_, kSymbolPx, lk.foreground, devicePixelRatioF());
    p.drawImage(QPointF(rest.left() + kLeadPad, rest.center().y() - side / 2), glyph);
    p.setFont(geist(kTitlePx, Weight::semibold));
    p.setPen(lk.foreground.toQColor());
    p.drawText(QRectF(rest.left() + kLeadPad + side + kGap, rest.top(),
                      rest.width() - kLeadPad - side - kGap, rest.height()),
               Qt::AlignLeft | Qt::AlignVCenter, title_);
    // Restored before the focus ring, so the ring is not scaled with the button.
    p.restore();

    if (hasFocus()) {
        // The ring sits 1.5 units outside the frame, mint on dark and teal on light.
        design::strokePath(
            p, design::capsule(rest.adjusted(-1.5, -1.5, 1.5, 1.5)), 1.5,
            (isDark() ? VelmoTheme::mintPale : VelmoTheme::tealDeep).at(0.7).toQColor());
    }
}

// ---- members

QuitButton::QuitButton(design::Kit& kit, bool isActive, std::function<void()> action,
                       QWidget* parent)
    : RowActionButton(kit, "xmark", Weight::bold, QStringLiteral("Quit"), std::move(action),
                      parent) {
    setActive(isActive);
}

void QuitButton::setActive(bool active) {
    // Being active and being enabled are one state, so an inactive Quit also drops hover and press
    // through changeEvent.
    setEnabled(active);
    setToolTip(helpText(RowAction::quit, active));
    update();
}

RowActionButton::Look QuitButton::look(double) const {
    if (!isActive()) {
        // Inactive: the gradient is faded, the border is lighter and the shadow colour is clear.
        return {Color::white(),
                VelmoTheme::gold.at(0.42),
                VelmoTheme::bronze.at(0.42),
                Color::white(0.1),
                {Color::clear(), 2, {0, 1}}};
    }
    return {Color::white(),
            VelmoTheme::gold,
            VelmoTheme::bronze,
            Color::white(0.18),
            {VelmoTheme::bronze.at(0.28), 2, {0, 1}}};
}

DisableButton::DisableButton(design::Kit& kit, const std::optional<QString>& tooltip,
                             std::function<void()> action, QWidget* parent)
    : RowActionButton(kit, "pause.fill", Weight::bold, QStringLiteral("Disable"), std::move(action),
                      parent) {
    setTooltip(tooltip);
}

void DisableButton::setTooltip(const std::optional<QString>& tooltip) {
    // A given tooltip wins; otherwise the default help text for disable is shown.
    setToolTip(tooltip.value_or(helpText(RowAction::disable)));
}

RowActionButton::Look DisableButton::look(double h) const {
    const bool dark = isDark();
    // The hover progress h moves each colour between its rest and hover values: on dark the fill
    // goes from white 0.06 at h 0 to 0.1 at h 1.
    const Color fg = dark ? Color::white(0.82).lerp(Color::white(0.95), h)
                          : VelmoTheme::inkSecondary.lerp(VelmoTheme::ink, h);
    const Color fill = dark ? Color::white(0.06).lerp(Color::white(0.1), h)
                            : Color::white(0.55).lerp(Color::white(0.95), h);
    const Color border = dark ? Color::white(0.14).lerp(Color::white(0.22), h)
                              : Color::black(0.1).lerp(Color::black(0.16), h);
    // The same colour at both gradient ends, so the fill is flat.
    return {fg, fill, fill, border, {Color::black(0.04), 1, {0, 0.5}}};
}

EnableButton::EnableButton(design::Kit& kit, std::function<void()> action, QWidget* parent)
    : RowActionButton(kit, "play.fill", Weight::bold, QStringLiteral("Enable"), std::move(action),
                      parent) {
    setToolTip(helpText(RowAction::enable));
}

RowActionButton::Look EnableButton::look(double) const {
    // Ignores hover progress; the green gradient stays the same whatever h is.
    return {Color::white(),
            VelmoTheme::green,
            kGreenDeep,
            Color::white(0.18),
            {kGreenDeep.at(0.3), 2, {0, 1}}};
}

RemoveButton::RemoveButton(design::Kit& kit, std::function<void()> action, QWidget* parent)
    : RowActionButton(kit, "trash", Weight::semibold, QStringLiteral("Remove"), std::move(action),
                      parent) {
    setToolTip(helpText(RowAction::remove));
}

RowActionButton::Look RemoveButton::look(double) const {
    // Ignores hover progress as well, with a coral to deep red gradient and a tinted shadow.
    return {Color::white(),
            VelmoTheme::coral,
            VelmoTheme::redDeep,
            Color::white(0.18),
            {VelmoTheme::redDeep.at(0.3), 2, {0, 1}}};
}

} // namespace velmo::startup
