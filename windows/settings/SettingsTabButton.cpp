/*
 * Draws one sidebar tab as a selection pill, a hover fill, an icon and a title, all over the whole
 * widget, with `press_` handling presses anywhere in it. `setSelected` drives the animated `pill_`
 * between 0 and 1, and each of its changes repaints. `currentColors` and `paintEvent` read the
 * pill's presence, so colours and pill opacity move together during the animation. Hover is not
 * set by the button itself: enter and leave are reported out through `hover_`, and `hovered_`
 * changes only when the owner calls `setHovered`.
 */
#include "windows/settings/SettingsTabButton.h"

#include "design/Paint.h"
#include "windows/settings/SettingsTabs.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmo::windows {

using design::Color;
using design::VelmoTheme;

// Selection is tested first, so `hovered` has no effect on a selected tab; the dark flag then
// picks one of two palettes for each of the three states.
SettingsTabButton::Colors SettingsTabButton::colors(bool selected, bool hovered, bool dark) {
    if (selected) {
        return dark ? Colors{VelmoTheme::mintPale, VelmoTheme::inkOnDark}
                    : Colors{VelmoTheme::tealDeep, VelmoTheme::ink};
    }
    if (hovered) {
        return dark ? Colors{Color::white(0.78), Color::white(0.82)}
                    : Colors{VelmoTheme::inkSecondary, VelmoTheme::inkSecondary};
    }
    return dark ? Colors{Color::white(0.52), Color::white(0.58)}
                : Colors{VelmoTheme::inkMuted, VelmoTheme::inkMuted};
}

SettingsTabButton::SettingsTabButton(design::Kit& kit, core::VelmoSettingsTab tab,
                                     std::function<void()> press, std::function<void(bool)> hover,
                                     QWidget* parent)
    : KitWidget(kit, parent), tab_(tab), hover_(std::move(hover)), pill_(kit.clock, 0),
      press_(*this, design::PressBehaviour::wholeWidget(*this), std::move(press)) {
    // Without this attribute Qt sends no enter and leave events, and `hover_` would never be
    // called.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each step of the pill's animation repaints, which is what makes the pill, its opacity and
    // the blended colours move.
    pill_.setOnChange([this] { update(); });
}

QString SettingsTabButton::accessibleName() const {
    return tabButtonAccessibleName(tab_);
}

QString SettingsTabButton::accessibleHint() const {
    return tabButtonAccessibleHint(tab_);
}

void SettingsTabButton::setSelected(bool selected, std::optional<design::Animation> animation) {
    // Returning on an unchanged state avoids restarting the pill's animation and sending a
    // needless accessibility state change.
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    if (animation) {
        pill_.animate(selected ? 1 : 0, *animation);
    } else {
        pill_.set(selected ? 1 : 0);
    }
    notifyAccessibleChange(QAccessible::StateChanged);
    update();
}

void SettingsTabButton::setHovered(bool hovered) {
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    update();
}

// Only reports the pointer; `hovered_` stays as it is until the owner answers through
// `setHovered`, which lets the owner keep one hovered tab across all buttons.
void SettingsTabButton::enterEvent(QEnterEvent*) {
    if (hover_) {
        hover_(true);
    }
}

void SettingsTabButton::leaveEvent(QEvent*) {
    if (hover_) {
        hover_(false);
    }
}

double SettingsTabButton::pillPresence() const {
    // Clamping keeps the colour blend and the pill opacity within 0 to 1, whatever the animated
    // value reports between steps.
    return std::clamp(pill_.value(), 0.0, 1.0);
}

SettingsTabButton::Colors SettingsTabButton::currentColors() const {
    const double t = pillPresence();
    const Colors off = colors(false, hovered_, isDark());
    const Colors on = colors(true, hovered_, isDark());
    // The ends return the exact palette colours with no blending; in between each colour is mixed,
    // so at t = 0.5 the icon sits halfway from the unselected to the selected colour.
    if (t <= 0 || t >= 1) {
        return t >= 1 ? on : off;
    }
    return {off.icon.lerp(on.icon, t), off.title.lerp(on.title, t)};
}

QFont SettingsTabButton::titleFont() const {
    // The weight follows `selected_` at once, not the pill, so the title turns medium as soon as
    // the tab is selected.
    return geist(kTitlePx, selected_ ? design::Weight::medium : design::Weight::regular);
}

QSize SettingsTabButton::sizeHint() const {
    // Measured with the medium weight in every state, so the hint does not change when selection
    // switches the title's weight. Width is 10 + 18 + 10 + the title's advance + 10, and height is
    // the larger of 18 and the font's height, plus 14.
    const QFontMetricsF medium(geist(kTitlePx, design::Weight::medium));
    const double content = std::max(kIconFrame, medium.height());
    const double width =
        kPadH + kIconFrame + kSpacing + medium.horizontalAdvance(tabTitle(tab_)) + kPadH;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(content + 2 * kPadV))};
}

// Layers a vertical gradient fill, a thin border and a top sheen, each multiplied by `opacity`
// through `faded`, so a pill that is half in is drawn half transparent.
void SettingsTabButton::paintPill(QPainter& p, const QRectF& frame, double opacity) const {
    const bool dark = isDark();
    const QPainterPath shape = design::continuousRoundedRect(frame, kCornerRadius);
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, Color::white(dark ? 0.08 : 0.78).faded(opacity).toQColor());
    fill.setColorAt(1, VelmoTheme::mintPale.at(dark ? 0.08 : 0.42).faded(opacity).toQColor());
    p.fillPath(shape, fill);

    // The stroke's rect is inset by half its width, and its radius shrinks to match, so the line
    // lies wholly inside `frame` and follows the fill's curve.
    const double border = 0.5;
    design::strokePath(p,
                       design::continuousRoundedRect(
                           frame.adjusted(border / 2, border / 2, -border / 2, -border / 2),
                           kCornerRadius - border / 2),
                       border,
                       VelmoTheme::mintPale.at(dark ? 0.32 : 0.6).faded(opacity).toQColor());

    const double highlight = 0.7;
    // The sheen fades from white to transparent by the vertical middle, so only the upper half of
    // the outline is lit.
    QLinearGradient sheen(frame.topLeft(), QPointF(frame.left(), frame.center().y()));
    sheen.setColorAt(0, Color::white(dark ? 0.16 : 0.95).faded(opacity).toQColor());
    sheen.setColorAt(1, Color::white(0).toQColor());
    design::strokePath(p,
                       design::continuousRoundedRect(frame.adjusted(highlight / 2, highlight / 2,
                                                                    -highlight / 2, -highlight / 2),
                                                     kCornerRadius - highlight / 2),
                       highlight, sheen);
}

void SettingsTabButton::paintHoverFill(QPainter& p, const QRectF& frame) const {
    const Color fill = isDark() ? Color::white(0.03) : Color::srgb(0.47, 0.34, 0.14, 0.04);
    p.fillPath(design::continuousRoundedRect(frame, kCornerRadius), fill.toQColor());
}

void SettingsTabButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    const double pill = pillPresence();
    if (pill > 0) {
        paintPill(p, frame, pill);
    }
    // The hover fill is left out on the selected tab, where the pill already marks it.
    if (hovered_ && !selected_) {
        paintHoverFill(p, frame);
    }

    const Colors c = currentColors();
    // The icon's 18-point box sits `kPadH` from the left and is centred vertically; the glyph, of
    // side `side`, is then centred inside that box.
    const QRectF iconFrame(kPadH, (height() - kIconFrame) / 2, kIconFrame, kIconFrame);
    const double side = design::IconBook::glyphSide(kTitlePx);
    // Rendered at the widget's device pixel ratio so the image stays sharp on high-density
    // screens.
    const QImage icon = kit().icons.render(tabSymbolName(tab_), design::Weight::regular, kTitlePx,
                                           c.icon, devicePixelRatioF());
    p.drawImage(QPointF(iconFrame.center().x() - side / 2, iconFrame.center().y() - side / 2),
                icon);

    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(titleFont());
    p.setPen(c.title.toQColor());
    const double textLeft = iconFrame.right() + kSpacing;
    // The title fills the space right of the icon less the right padding, and the width is kept at
    // zero or more for a widget narrower than that.
    p.drawText(QRectF(textLeft, 0, std::max(0.0, width() - textLeft - kPadH), height()),
               Qt::AlignLeft | Qt::AlignVCenter, tabTitle(tab_));
}

} // namespace velmo::windows
