/*
 * Draws and lays out the tinted note under a heavy item's row, and folds it away after either
 * button is pressed. The height it reports is its natural height (padding around the taller of the
 * badge and the text-plus-buttons column) scaled by the animated shown fraction. Each step of that
 * animation goes through shownChanged, which fades the note, hides it once fully folded and tells
 * the owner through the height callback. Children and the painted frame keep their unfolded
 * geometry, so the shrinking widget clips the note instead of squeezing it.
 */
#include "startup/views/StartupCalloutView.h"

#include "design/Paint.h"
#include "startup/views/StartupRowTexts.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmo::startup {

using design::Animation;
using design::Color;
using design::FaceSize;
using design::VelmoTheme;
using design::Weight;

namespace {
// In pixels: the gap between the paragraph and the button row, an extra drop before the buttons,
// and the gap between the two buttons.
constexpr double kColumnGap = 6;
constexpr double kButtonsTop = 2;
constexpr double kButtonGap = 8;
} // namespace

// item_ is declared before text_, so runs() already reads the moved-in item when the paragraph is
// built; shown_ starts at 1, the fully shown note.
StartupCalloutView::StartupCalloutView(design::Kit& kit, StartupItem item,
                                       std::function<void()> onPause, QWidget* parent)
    : KitWidget(kit, parent), item_(std::move(item)), onPause_(std::move(onPause)),
      shown_(kit.clock, 1), text_(new ParagraphView(kit, runs(), 0, true, this)),
      pause_(new CalloutButton(
          kit, QStringLiteral("Pause it"), CalloutButton::Style::primary,
          [this] {
              if (hiddenAfterAction_) {
                  return; // a second press while it folds away
              }
              // The fold and the owner's optimistic change run together;
              // the owner goes last, as it may take this view away.
              hideAfterAction(Animation::easeOut(0.22));
              // The callback is copied into a local first, so the function object outlives the
              // call even if the call destroys this view and with it onPause_.
              if (auto pause = onPause_) {
                  pause();
              }
          },
          this)),
      keep_(new CalloutButton(
          kit, QStringLiteral("Keep it on"), CalloutButton::Style::secondary,
          [this] { hideAfterAction(Animation::easeOut(0.18)); }, this)) {
    // Every step of the fold animation, not only its end, reaches shownChanged.
    shown_.setOnChange([this] { shownChanged(); });
    // A fixed vertical policy with height-for-width makes layouts ask heightForWidth, which is the
    // value that shrinks as the note folds.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The headline and the body are two runs of one paragraph, with two spaces in front of the body to
// separate them.
std::vector<RunStyle> StartupCalloutView::runs() const {
    return {{calloutHeadline(item_), FaceSize::geist(12, Weight::medium),
             Color::srgb(0.95, 0.85, 0.82), VelmoTheme::redDeep},
            {QStringLiteral("  ") + calloutBody(item_), FaceSize::geist(12, Weight::regular),
             Color::white(0.72), VelmoTheme::inkSecondary}};
}

// An equal item returns early and costs no relayout; otherwise the text, the child positions and
// the reported height all follow the new item.
void StartupCalloutView::setItem(StartupItem item) {
    if (item == item_) {
        return;
    }
    item_ = std::move(item);
    text_->setRuns(runs());
    layoutChildren();
    updateGeometry();
    if (onHeightChanged_) {
        onHeightChanged_();
    }
}

// Guarded by hiddenAfterAction_, so repeated calls start only one fold; onFold_ runs before the
// animation starts, while the buttons are still visible.
void StartupCalloutView::hideAfterAction(const Animation& animation) {
    if (hiddenAfterAction_) {
        return;
    }
    hiddenAfterAction_ = true;
    if (onFold_) {
        onFold_();
    }
    shown_.animate(0, animation);
}

// Clamped to 0…1, so the animated value never gives a negative height or an opacity outside the
// effect's range.
double StartupCalloutView::shownFraction() const {
    return std::clamp(shown_.value(), 0.0, 1.0);
}

void StartupCalloutView::shownChanged() {
    const double f = shownFraction();
    // The opacity effect is created on the first step below 1, so a note at rest paints without
    // one; once created it is kept and reused.
    if (f < 1 && !fade_) {
        fade_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(fade_); // owns it
    }
    if (fade_) {
        fade_->setOpacity(f);
    }
    // The note hides only once it is fully folded after an action; a note that was never acted on
    // stays visible.
    setVisible(f > 0 || !hiddenAfterAction_);
    updateGeometry();
    if (onHeightChanged_) {
        onHeightChanged_();
    }
}

// Width left for the text to the right of the badge, for example 360 − 2·10 − 18 − 10 = 312; never
// less than 1.
double StartupCalloutView::columnWidth(double width) const {
    return std::max(1.0, width - 2 * kPad - kBadge - kGap);
}

// Example: text 30 px tall and a 24 px button give a column of 30 + 6 + 2 + 24 = 62, which beats
// the badge's 1 + 18, so the height is ceil(20 + 62) = 82.
int StartupCalloutView::naturalHeight(int width) const {
    const double column = text_->heightForWidth(static_cast<int>(columnWidth(width))) + kColumnGap +
                          kButtonsTop + pause_->height();
    return static_cast<int>(std::ceil(2 * kPad + std::max(1 + kBadge, column)));
}

int StartupCalloutView::heightForWidth(int width) const {
    if (hiddenAfterAction_ && shownFraction() <= 0) {
        return 0;
    }
    return static_cast<int>(std::ceil(naturalHeight(width) * shownFraction()));
}

QSize StartupCalloutView::sizeHint() const {
    return {360, heightForWidth(360)};
}

void StartupCalloutView::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

void StartupCalloutView::lookChanged() {
    update();
}

void StartupCalloutView::layoutChildren() {
    // Children keep their unfolded places while the view folds: its shrinking frame clips them.
    const double left = kPad + kBadge + kGap;
    const int column = static_cast<int>(columnWidth(width()));
    const int textH = text_->heightForWidth(column);
    text_->setGeometry(static_cast<int>(left), static_cast<int>(kPad), column, textH);
    // The buttons start below the measured text height, which is why setItem must call this again
    // after changing the runs.
    const int buttonsTop = static_cast<int>(std::round(kPad + textH + kColumnGap + kButtonsTop));
    pause_->move(static_cast<int>(left), buttonsTop);
    keep_->move(static_cast<int>(left + pause_->width() + kButtonGap), buttonsTop);
}

void StartupCalloutView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    // The frame is built from the natural height, not the current one, so while folding the lower
    // edge and corners are clipped rather than drawn smaller.
    const QRectF frame(0, 0, width(), naturalHeight(width()));
    const QPainterPath shape = design::continuousRoundedRect(frame, kRadius);
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, VelmoTheme::coral.at(dark ? 0.14 : 0.10).toQColor());
    fill.setColorAt(1, VelmoTheme::coral.at(dark ? 0.06 : 0.04).toQColor());
    p.fillPath(shape, fill);
    design::strokePath(
        p, design::continuousRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), kRadius - 0.25),
        0.5, VelmoTheme::coral.at(0.28).toQColor());

    // The badge sits 1 px below the top padding, matching the 1 + kBadge used in naturalHeight.
    const QRectF badge(kPad, kPad + 1, kBadge, kBadge);
    p.setPen(Qt::NoPen);
    p.setBrush(VelmoTheme::coral.at(0.22).toQColor());
    p.drawEllipse(badge);
    const double side = design::IconBook::glyphSide(9);
    const QImage mark = kit().icons.render("exclamationmark", Weight::bold, 9, VelmoTheme::redDeep,
                                           devicePixelRatioF());
    // The glyph is centred in the badge by its nominal side rather than by the image size.
    p.drawImage(QPointF(badge.center().x() - side / 2, badge.center().y() - side / 2), mark);
}

} // namespace velmo::startup
