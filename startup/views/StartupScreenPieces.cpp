/*
 * Small pieces of the startup screen. SectionHeader paints its title in capitals, and optionally a
 * sort hint with an arrow, on one shared baseline. Spinner moves one spoke per scheduler callback
 * while shown, and each callback schedules the next. ScreenStateView builds its children for one
 * fixed State. Its metrics() feed heightForWidth, layoutChildren and paintEvent, so those three
 * must agree on margins, spacing and the symbol's size. hiddenSystemFootnoteRuns styles the list's
 * footnote.
 */
#include "startup/views/StartupScreenPieces.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace velmo::startup {

using design::Color;
using design::FaceSize;
using design::IconBook;
using design::VelmoTheme;
using design::Weight;

// ---- SectionHeader

namespace {
constexpr double kHintPx = 8;
constexpr double kHintGap = 4;
// Extra width sizeHint reserves past the title gap, beyond the content itself.
constexpr double kMinFlex = 6;
constexpr double kTitleGap = 10;
} // namespace

SectionHeader::SectionHeader(design::Kit& kit, QString title, bool showsSortHint, QWidget* parent)
    : KitWidget(kit, parent), title_(std::move(title)), showsSortHint_(showsSortHint) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SectionHeader::setShowsSortHint(bool shows) {
    // An unchanged value returns early, which avoids a needless relayout and repaint.
    if (shows == showsSortHint_) {
        return;
    }
    showsSortHint_ = shows;
    // Showing the hint changes the width sizeHint reports, so the layout must ask again.
    updateGeometry();
    update();
}

Color SectionHeader::textColor() const {
    return isDark() ? Color::white(0.42) : VelmoTheme::inkFaint;
}

QString SectionHeader::accessibleHint() const {
    return showsSortHint_ ? QStringLiteral("Highest use first") : QString();
}

QFont SectionHeader::titleFont() const {
    QFont f = geist(9, Weight::regular);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return f;
}

QFont SectionHeader::hintFont() const {
    QFont f = geist(9, Weight::regular);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    return f;
}

QSize SectionHeader::sizeHint() const {
    const QFontMetricsF title(titleFont());
    const QFontMetricsF hint(hintFont());
    // Example: a title advance of 60 gives 2*4 + 60 + 10 + 6 = 84. With the hint, the width also
    // grows by 10 + glyphSide(8) + 4 + the hint's advance.
    double w = 2 * kMargin + title.horizontalAdvance(title_.toUpper()) + kTitleGap + kMinFlex;
    if (showsSortHint_) {
        w += kTitleGap + IconBook::glyphSide(kHintPx) + kHintGap +
             hint.horizontalAdvance(sortHintText());
    }
    // The height is the title font's line height, rounded up. The hint and arrow fit inside it.
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(title.height()))};
}

void SectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Color color = textColor();
    // Title and hint stand on one baseline.
    const QFontMetricsF title(titleFont());
    // The baseline centres the title's line box vertically. The hint reuses this baseline.
    const double baseline = (height() - title.height()) / 2 + title.ascent();
    p.setFont(titleFont());
    p.setPen(color.toQColor());
    p.drawText(QPointF(kMargin, baseline), title_.toUpper());
    if (!showsSortHint_) {
        return;
    }
    const QFontMetricsF hint(hintFont());
    const QString text = sortHintText();
    const double textW = hint.horizontalAdvance(text);
    // The hint is right-aligned to kMargin from the right edge. The arrow goes to its left,
    // kHintGap away.
    const double right = width() - kMargin;
    p.setFont(hintFont());
    p.drawText(QPointF(right - textW, baseline), text);
    const double side = IconBook::glyphSide(kHintPx);
    const QImage arrow =
        kit().icons.render("arrow.down", Weight::semibold, kHintPx, color, devicePixelRatioF());
    // The arrow is centred on the hint's capitals.
    const double capsMiddle = baseline - hint.capHeight() / 2;
    p.drawImage(QPointF(right - textW - kHintGap - side, capsMiddle - side / 2), arrow);
}

// ---- Spinner

Spinner::Spinner(design::Kit& kit, double side, QWidget* parent)
    : KitWidget(kit, parent), side_(side) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The widget is fixed to a square of ceil(side) pixels, so the default 22.4 gives 23 by 23.
    setFixedSize(sizeHint());
}

QSize Spinner::sizeHint() const {
    const int s = static_cast<int>(std::ceil(side_));
    return {s, s};
}

void Spinner::step() {
    // Each callback comes 1e9/12 = 83,333,333 ns after the last and then calls step() again. tick_
    // therefore always holds the one pending callback, and one full turn takes one second.
    tick_ =
        kit().clock.scheduler().after(std::chrono::nanoseconds(1'000'000'000 / kSpokes), [this] {
            // The spoke index wraps from 11 back to 0.
            spoke_ = (spoke_ + 1) % kSpokes;
            update();
            step();
        });
}

void Spinner::showEvent(QShowEvent*) {
    // Every show restarts the turn from the top spoke.
    spoke_ = 0;
    step();
}

void Spinner::hideEvent(QHideEvent*) {
    // Cancelling the pending callback ends the chain, because that callback is the only caller of
    // step() besides showEvent.
    tick_.cancel();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = side_ / 2;
    p.translate(r, r);
    const Color base = VelmoTheme::inkMuted;
    QPen pen;
    // The stroke is 8.5% of the side, about 1.9 px at the default 22.4.
    pen.setWidthF(side_ * 0.085);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The leading spoke is brightest; the ones behind it fade.
        const int behind = (spoke_ - i + kSpokes) % kSpokes;
        // Opacity runs from 1.0 at the leading spoke down to 1 - 0.75*11/11 = 0.25 for the spoke
        // 11 behind. A spoke 2 behind is about 0.86.
        pen.setColor(base.at(1.0 - 0.75 * behind / (kSpokes - 1)).toQColor());
        p.setPen(pen);
        p.save();
        p.rotate(360.0 * i / kSpokes);
        // Each spoke runs from 45% to 90% of the radius, pointing up before the rotation.
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.9));
        p.restore();
    }
}

// ---- ScreenStateView

namespace {

// Builds a one-run paragraph with separate dark-mode and light-mode colours.
std::vector<RunStyle> line(const QString& text, const FaceSize& face, Color dark, Color light) {
    return {{text, face, dark, light}};
}

} // namespace

ScreenStateView::ScreenStateView(design::Kit& kit, State state, QWidget* parent)
    : KitWidget(kit, parent), state_(state) {
    switch (state) {
    case State::scanning:
        // Only the scanning state creates a spinner. In the other states spinner_ stays null, and
        // heightForWidth and layoutChildren dereference it only when scanning.
        spinner_ = new Spinner(kit, 22.4, this);
        lines_.push_back(
            new ParagraphView(kit,
                              line(scanningText(), FaceSize::geist(12, Weight::regular),
                                   VelmoTheme::inkMuted, VelmoTheme::inkMuted),
                              0, false, this));
        break;
    case State::empty:
        lines_.push_back(
            new ParagraphView(kit,
                              line(emptyTitle(), FaceSize::fraunces(17, Weight::regular),
                                   Color::white(0.82), VelmoTheme::ink),
                              0, true, this));
        lines_.push_back(new ParagraphView(kit,
                                           line(emptyText(), FaceSize::geist(12, Weight::regular),
                                                Color::white(0.56), VelmoTheme::inkMuted),
                                           0, true, this));
        break;
    case State::noMatch:
        lines_.push_back(new ParagraphView(kit,
                                           line(noMatchTitle(), FaceSize::geist(12, Weight::medium),
                                                Color::white(0.72), VelmoTheme::inkSecondary),
                                           0, true, this));
        lines_.push_back(new ParagraphView(kit,
                                           line(noMatchText(), FaceSize::geist(11, Weight::regular),
                                                VelmoTheme::inkMuted, VelmoTheme::inkMuted),
                                           0, true, this));
        break;
    }
    // Every line is centred within the view's full width.
    for (auto* l : lines_) {
        l->setCentred(true);
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Height-for-width lets the parent layout ask for a height that matches the wrapped
    // paragraphs.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

std::vector<QString> ScreenStateView::texts() const {
    std::vector<QString> out;
    for (const auto* l : lines_) {
        out.push_back(l->accessibleName());
    }
    return out;
}

ScreenStateView::Metrics ScreenStateView::metrics() const {
    switch (state_) {
    case State::scanning:
        // The fields are margin, spacing, symbol and symbolPx. Scanning has no symbol, so
        // paintEvent draws nothing for it.
        return {40, 10, {}, 0};
    case State::empty:
        return {40, 10, "sparkles", 26};
    case State::noMatch:
        return {32, 8, "magnifyingglass", 18};
    }
    // Reached only for a value outside the three states; every field is zeroed.
    return {};
}

int ScreenStateView::heightForWidth(int width) const {
    const Metrics m = metrics();
    if (state_ == State::scanning) {
        // Scanning is one row, so the height is the taller of spinner and text plus both margins.
        // Example: a 23 px spinner and 16 px text give 2*40 + 23 = 103.
        const double h = std::max(static_cast<double>(spinner_->height()),
                                  static_cast<double>(lines_.front()->sizeHint().height()));
        return static_cast<int>(std::ceil(2 * m.margin + h));
    }
    // The other states stack the symbol, then spacing and a wrapped line for each paragraph. For
    // empty: 80 + glyphSide(26) + 10 + h1 + 10 + h2.
    double h = IconBook::glyphSide(m.symbolPx);
    for (const auto* l : lines_) {
        h += m.spacing + l->heightForWidth(width);
    }
    return static_cast<int>(std::ceil(2 * m.margin + h));
}

void ScreenStateView::layoutChildren() {
    const Metrics m = metrics();
    if (state_ == State::scanning) {
        // Spinner and text side by side, the pair centred.
        ParagraphView* text = lines_.front();
        const QSize t = text->sizeHint();
        // The text keeps its one-line preferred size and does not wrap beside the spinner.
        text->setFixedSize(t);
        const double pairW = spinner_->width() + m.spacing + t.width();
        // The pair is centred horizontally. If the view is narrower than the pair, left goes
        // negative and the pair overflows on both sides.
        const double left = (width() - pairW) / 2;
        const double mid = height() / 2.0;
        spinner_->move(static_cast<int>(std::round(left)),
                       static_cast<int>(std::round(mid - spinner_->height() / 2.0)));
        text->move(static_cast<int>(std::round(left + spinner_->width() + m.spacing)),
                   static_cast<int>(std::round(mid - t.height() / 2.0)));
        return;
    }
    // Lines start below the symbol, which paintEvent draws at m.margin. This keeps layout, paint
    // and heightForWidth consistent.
    double y = m.margin + IconBook::glyphSide(m.symbolPx);
    for (auto* l : lines_) {
        y += m.spacing;
        const int h = l->heightForWidth(width());
        l->setGeometry(0, static_cast<int>(std::round(y)), width(), h);
        y += h;
    }
}

void ScreenStateView::paintEvent(QPaintEvent*) {
    const Metrics m = metrics();
    // The scanning state paints nothing itself; its spinner is a child widget.
    if (m.symbol.empty()) {
        return;
    }
    QPainter p(this);
    const double side = IconBook::glyphSide(m.symbolPx);
    // The empty state's symbol is teal; noMatch uses the muted ink.
    const Color color = state_ == State::empty ? VelmoTheme::teal : VelmoTheme::inkMuted;
    const QImage symbol =
        kit().icons.render(m.symbol, Weight::light, m.symbolPx, color, devicePixelRatioF());
    p.drawImage(QPointF((width() - side) / 2, m.margin), symbol);
}

std::vector<RunStyle> hiddenSystemFootnoteRuns(long long hiddenSystemCount) {
    // A single run whose wording comes from hiddenSystemFootnote for the given count.
    return {{hiddenSystemFootnote(hiddenSystemCount), FaceSize::geist(11, Weight::regular),
             Color::white(0.42), VelmoTheme::inkMuted}};
}

} // namespace velmo::startup
