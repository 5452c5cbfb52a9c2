/*
 * Builds the floating preview bar: a capsule with an upper-case caption, a divider, a track of
 * step segments and, on the helper step only, a status pop-up menu. A click on a segment or a menu
 * entry goes through chooseStep or chooseStatus, which write the preview's selectedStep or
 * helperStatusOverride. Subscriptions to both values call refresh, so the bar also follows changes
 * made elsewhere. refresh marks the selected segment and menu entry, shows or hides the menu, and
 * re-places the capsule once placeIn has given it a window width. placeIn sizes the step picker to
 * the room left, and resizeEvent lays the segments and the menu out from that width.
 */
#include "windows/onboarding/PreviewPickerBar.h"

#include "windows/onboarding/OnboardingButtons.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <cmath>

namespace velmo::windows {

using design::Color;
using design::VelmoTheme;
using design::Weight;

namespace {

// Converts by explicit length, so the view needs no terminating null.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// Corner radius shared by the status menu's frame and the step track; the selected segment uses it
// less 1.5 so its corners stay concentric with the track's.
constexpr double kControlRadius = 6;

} // namespace

// The status picker: a pop-up menu button titled "State" (for assistive technologies only)
// showing the picked status, or nothing while none is picked.
class PreviewStatusMenu final : public design::KitWidget {
public:
    // A press anywhere on the widget opens the menu. The picked index goes to choose_ without a
    // range check; the bar's callback does that check.
    PreviewStatusMenu(design::Kit& kit, std::function<void(std::size_t)> choose, QWidget* parent)
        : KitWidget(kit, parent), choose_(std::move(choose)),
          press_(*this, design::PressBehaviour::wholeWidget(*this), [this] { popUp(); }) {}

    // A nullopt index shows an empty label. The value change is announced to accessibility so that
    // a screen reader hears the new status.
    void setCurrent(std::optional<std::size_t> index) {
        current_ = index;
        update();
        notifyAccessibleChange(QAccessible::ValueChanged);
    }
    QString text() const {
        const auto choices = OnboardingPreview::statusChoices();
        // An index past the end of statusChoices also gives empty text, the same as no pick.
        return current_ && *current_ < choices.size() ? qs(choices[*current_].label) : QString();
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::ComboBox; }
    QString accessibleName() const override { return QStringLiteral("State"); }
    QString accessibleValue() const override { return text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDark();
        // The half-pixel inset keeps the 0.5-wide border stroke inside the widget's rect.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const auto shape = design::continuousRoundedRect(frame, kControlRadius);
        p.fillPath(shape, (dark ? Color::white(0.1) : Color::white()).toQColor());
        design::strokePath(p, shape, 0.5,
                           (dark ? Color::white(0.16) : Color::black(0.14)).toQColor());
        const Color ink = dark ? Color::white(0.85) : VelmoTheme::ink;
        p.setFont(geist(11, Weight::regular));
        p.setPen(ink.toQColor());
        // The text rect leaves 8 px on the left and 22 px on the right, so a long label stops
        // short of the chevron drawn 11 px from the right edge.
        p.drawText(frame.adjusted(8, 0, -22, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        drawChevron(p, QPointF(frame.right() - 11, frame.center().y()), ink);
    }

private:
    // Draws two carets around c, one pointing up and one pointing down, with a 2 px gap between
    // them. For example, with c.y = 11 the upper caret's ends are at 9.5 and its apex at 6.5; the
    // lower caret's ends are at 11.5 and its apex at 14.5.
    static void drawChevron(QPainter& p, QPointF c, const Color& ink) {
        QPen pen(ink.at(0.6).toQColor(), 1.2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawPolyline(QPolygonF{{c.x() - 3, c.y() - 4}, {c.x(), c.y() - 7}, {c.x() + 3, c.y() - 4}}
                           .translated(0, 2.5));
        p.drawPolyline(QPolygonF{{c.x() - 3, c.y() + 1}, {c.x(), c.y() + 4}, {c.x() + 3, c.y() + 1}}
                           .translated(0, -0.5));
    }

    // Builds a fresh menu on each press, with the current entry checked and each entry's index
    // stored in its data. exec blocks until the menu closes and opens it at the widget's
    // bottom-left corner. Dismissing it without a pick returns null, and then nothing is chosen.
    void popUp() {
        QMenu menu(this);
        const auto choices = OnboardingPreview::statusChoices();
        for (std::size_t i = 0; i < choices.size(); ++i) {
            QAction* action = menu.addAction(qs(choices[i].label));
            action->setCheckable(true);
            // Comparing the optional with i gives false while no status is picked, so then no
            // entry is checked.
            action->setChecked(current_ == i);
            action->setData(static_cast<int>(i));
        }
        if (QAction* picked = menu.exec(mapToGlobal(QPoint(0, height())))) {
            choose_(static_cast<std::size_t>(picked->data().toInt()));
        }
    }

    std::function<void(std::size_t)> choose_;
    std::optional<std::size_t> current_;
    design::PressBehaviour press_;
};

// --- PreviewSegment

PreviewSegment::PreviewSegment(design::Kit& kit, QString label, std::function<void()> choose,
                               QWidget* parent)
    : KitWidget(kit, parent), label_(std::move(label)),
      press_(*this, design::PressBehaviour::wholeWidget(*this), std::move(choose)) {}

// Returns early when nothing changes. Because refresh calls this for every segment, only the
// segments whose state flipped repaint and notify accessibility.
void PreviewSegment::setSelected(bool selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    update();
    notifyAccessibleChange(QAccessible::StateChanged);
}

// focusRingFor decides from the event whether the ring is wanted. paintEvent draws the ring only
// while the segment also has focus, and focusOutEvent repaints to drop it.
void PreviewSegment::focusInEvent(QFocusEvent* event) {
    ringed_ = focusRingFor(*event);
    update();
}

void PreviewSegment::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    // The 1.5 px inset leaves room inside the segment for the selected pill's shadow.
    const QRectF frame = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (selected_) {
        const auto shape = design::continuousRoundedRect(frame, kControlRadius - 1.5);
        // Only the selected segment gets a pill and a shadow; the others draw their label straight
        // on the bar's track.
        design::drawShadow(p, kit().blurs, shape, {Color::black(dark ? 0.3 : 0.12), 1, {0, 0.5}});
        p.fillPath(shape, (dark ? Color::white(0.22) : Color::white()).toQColor());
    }
    p.setFont(geist(11, selected_ ? Weight::medium : Weight::regular));
    p.setPen(
        (dark ? Color::white(selected_ ? 0.92 : 0.7) : VelmoTheme::ink.at(selected_ ? 1 : 0.75))
            .toQColor());
    p.drawText(frame, Qt::AlignCenter, label_);
    // ringed_ alone draws nothing: the segment must still hold focus.
    if (hasFocus() && ringed_) {
        design::strokePath(p, design::continuousRoundedRect(frame, kControlRadius - 1.5), 1.5,
                           (dark ? VelmoTheme::mintPale : VelmoTheme::tealDeep).at(0.7).toQColor());
    }
}

// --- PreviewPickerBar

PreviewPickerBar::PreviewPickerBar(design::Kit& kit, OnboardingPreview& preview, QWidget* parent)
    : KitWidget(kit, parent), preview_(preview),
      menu_(new PreviewStatusMenu(
          kit,
          [this](std::size_t i) {
              // The menu hands over a raw index; an index outside statusChoices is dropped here.
              const auto choices = OnboardingPreview::statusChoices();
              if (i < choices.size()) {
                  chooseStatus(choices[i].status);
              }
          },
          this)) {
    // Adds one segment per step choice, in order. refresh relies on segments_[i] matching
    // stepChoices()[i].
    for (const auto& choice : OnboardingPreview::stepChoices()) {
        const auto step = choice.step;
        segments_.push_back(new PreviewSegment(
            kit, qs(choice.label), [this, step] { chooseStep(step); }, this));
    }
    // Sets the initial selection and menu state. windowWidth_ is still 0 here, so nothing is
    // placed until placeIn runs.
    refresh();
    // The bar follows the choices, also when something else makes them.
    subs_ += preview_.selectedStep.subscribe([this](const OnboardingPreview::Step&) { refresh(); });
    subs_ += preview_.helperStatusOverride.subscribe(
        [this](const std::optional<helperclient::InstallStatus>&) { refresh(); });
}

PreviewPickerBar::~PreviewPickerBar() = default;

void PreviewPickerBar::chooseStep(OnboardingPreview::Step step) {
    // The window rebuilds on every assignment; picking the shown segment again is no choice.
    if (preview_.selectedStep.get() != step) {
        // refresh is called below whether or not the value changed.
        preview_.selectedStep.set(step);
    }
    refresh();
}

void PreviewPickerBar::chooseStatus(const helperclient::InstallStatus& status) {
    // The optional compares equal only when an override is set and it equals status, so the first
    // pick from an unset state always assigns.
    if (preview_.helperStatusOverride.get() != status) {
        preview_.helperStatusOverride.set(status);
    }
    refresh();
}

OnboardingPreview::Step PreviewPickerBar::shownStep() const {
    return preview_.selectedStep.get();
}

bool PreviewPickerBar::statusMenuShown() const {
    // isHidden reads the hidden flag that refresh sets, not whether any ancestor is visible.
    return !menu_->isHidden();
}

QString PreviewPickerBar::statusMenuText() const {
    return menu_->text();
}

QString PreviewPickerBar::caption() const {
    return QStringLiteral("Preview").toUpper();
}

// Brings the segments, the menu's label and visibility, and the capsule's placement in line with
// the preview's current choices.
void PreviewPickerBar::refresh() {
    const auto step = preview_.selectedStep.get();
    const auto steps = OnboardingPreview::stepChoices();
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        // Assumes segments_ and stepChoices() have the same length and order, as the constructor
        // builds them.
        segments_[i]->setSelected(steps[i].step == step);
    }
    std::optional<std::size_t> current;
    const auto statuses = OnboardingPreview::statusChoices();
    // Without an override, current stays nullopt and the menu shows empty. If several choices
    // match, the last one wins because the loop does not break.
    if (const auto& picked = preview_.helperStatusOverride.get()) {
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            if (statuses[i].status == *picked) {
                current = i;
            }
        }
    }
    menu_->setCurrent(current);
    // The menu is shown only on the helper step. This changes fixedWidth, which is why the capsule
    // is placed again below.
    menu_->setHidden(step != OnboardingPreview::Step::helper);
    // windowWidth_ is positive only after placeIn has run. Before that there is nothing to place
    // against.
    if (windowWidth_ > 0) {
        placeIn(windowWidth_, top_);
    }
    update();
}

QFont PreviewPickerBar::captionFont() const {
    QFont f = geist(10, Weight::semibold);
    // The 0.8 px added per character is also measured by captionWidth, because that method uses
    // this same font.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return f;
}

double PreviewPickerBar::captionWidth() const {
    // Rounded up to a whole pixel, so the width in the layout and the width painted agree.
    return std::ceil(QFontMetricsF(captionFont()).horizontalAdvance(caption()));
}

double PreviewPickerBar::fixedWidth() const {
    const bool menu = !menu_->isHidden();
    // Everything but the step picker: padding on both sides, the caption, spacing, the 1 px
    // divider and spacing again, plus spacing and the menu when it is shown. For example, a 60 px
    // caption gives 24 + 60 + 12 + 1 + 12 = 109 without the menu, and 109 + 142 = 251 with it.
    return 2 * kPadH + captionWidth() + kSpacing + 1 + kSpacing +
           (menu ? kSpacing + kStatusMenuWidth : 0);
}

double PreviewPickerBar::stepPickerWidthFor(double maxWidth) const {
    // Floors the room left and clamps it to 120–220. With a fixed width of 251: maxWidth 400 gives
    // 149, 600 gives 220, and 300 gives 120, in which case the capsule is wider than maxWidth.
    return std::clamp(std::floor(maxWidth - fixedWidth()), kMinStepPickerWidth, kStepPickerWidth);
}

QSize PreviewPickerBar::frameSizeFor(double maxWidth) const {
    // The height does not depend on maxWidth: 22 + 2 × 6 = 34.
    return {static_cast<int>(std::ceil(fixedWidth() + stepPickerWidthFor(maxWidth))),
            static_cast<int>(std::ceil(kControlHeight + 2 * kPadV))};
}

QMargins PreviewPickerBar::bleed() const {
    // Every side gets the shadow's reach, truncated to whole pixels.
    const int reach = static_cast<int>(design::shadowReach(shadow()));
    return {reach, reach, reach, reach};
}

void PreviewPickerBar::placeIn(double windowWidth, double top) {
    // Both values are kept so refresh can place the capsule again when the menu appears or
    // disappears.
    windowWidth_ = windowWidth;
    top_ = top;
    // The capsule keeps clear of the window's sides.
    const double maxWidth = windowWidth - 2 * kWindowMargin;
    stepPickerWidth_ = stepPickerWidthFor(maxWidth);
    const QSize frame = frameSizeFor(maxWidth);
    // For example, a 500 px window gives maxWidth 492. With a fixed width of 251, the picker
    // clamps to 220, the frame is 471 wide, and x is round(14.5) = 15.
    setFrameGeometry(QRect(static_cast<int>(std::round((windowWidth - frame.width()) / 2)),
                           static_cast<int>(std::round(top)), frame.width(), frame.height()));
}

void PreviewPickerBar::resizeEvent(QResizeEvent*) {
    // Works in frameRect, the same rect paintEvent draws the capsule in, so the segments land on
    // the painted track.
    const QRectF frame = frameRect();
    // Skips the same run as fixedWidth (padding, caption, spacing, divider, spacing) to reach the
    // track's left edge.
    double x = frame.left() + kPadH + captionWidth() + kSpacing + 1 + kSpacing;
    const double y = frame.top() + kPadV;
    // The track is split evenly. For example, 220 px over three segments gives 73.33 each;
    // toAlignedRect rounds outward, so neighbours may share a pixel column.
    const double segment = stepPickerWidth_ / static_cast<double>(segments_.size());
    for (auto* s : segments_) {
        s->setGeometry(QRectF(x, y, segment, kControlHeight).toAlignedRect());
        x += segment;
    }
    // The menu follows the last segment after one spacing. It is positioned even while hidden, so
    // it is already in place when refresh shows it.
    menu_->setGeometry(QRectF(x + kSpacing, y, kStatusMenuWidth, kControlHeight).toAlignedRect());
}

void PreviewPickerBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    const QRectF frame = frameRect();
    const QPainterPath shape = design::capsule(frame);
    design::drawShadow(p, kit().blurs, shape, shadow());
    p.fillPath(shape, (dark ? Color::black(0.55) : Color::white(0.85)).toQColor());
    // Insetting by 0.25 keeps the 0.5-wide border stroke within the filled capsule.
    design::strokePath(p, design::capsule(frame.adjusted(0.25, 0.25, -0.25, -0.25)), 0.5,
                       (dark ? Color::white(0.1) : Color::black(0.08)).toQColor());

    double x = frame.left() + kPadH;
    p.setFont(captionFont());
    p.setPen((dark ? Color::white(0.55) : Color::black(0.45)).toQColor());
    // The caption rect gets 2 px of slack beyond the measured width.
    p.drawText(QRectF(x, frame.top(), captionWidth() + 2, frame.height()),
               Qt::AlignLeft | Qt::AlignVCenter, caption());
    x += captionWidth() + kSpacing;
    // The 1 px divider is centred vertically at kDividerHeight tall.
    p.fillRect(QRectF(x, frame.center().y() - kDividerHeight / 2, 1, kDividerHeight),
               (dark ? Color::white(0.15) : Color::black(0.12)).toQColor());
    x += 1 + kSpacing;
    // The step picker's track.
    const QRectF track(x, frame.top() + kPadV, stepPickerWidth_, kControlHeight);
    // Only the track is painted here; the segments draw their own pill and label on top of it.
    p.fillPath(design::continuousRoundedRect(track, kControlRadius),
               (dark ? Color::white(0.08) : Color::black(0.06)).toQColor());
}

} // namespace velmo::windows
