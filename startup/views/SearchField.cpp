/*
 * Builds the search box: a frameless line edit laid over a painted rounded field with a
 * magnifying-glass glyph, and a count paragraph to the field's right. The constructor sends the
 * editor's text changes to the owner's callback unless setQuery is writing, and watches the
 * editor's focus so the border can be repainted. setCounts and lookChanged both re-measure the
 * count label and then lay out again, because fieldRect's width is whatever the count leaves over.
 * paintEvent draws only the field's fill, border and glyph; the editor and the count draw
 * themselves as children.
 */
#include "startup/views/SearchField.h"

#include "design/Paint.h"
#include "startup/views/StartupListing.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <cmath>

namespace velmo::startup {

using design::Color;
using design::FaceSize;
using design::IconBook;
using design::VelmoTheme;
using design::Weight;

namespace {
constexpr double kSpacing = 10;
constexpr double kPadH = 12;
constexpr double kPadV = 7;
constexpr double kIconGap = 8;
constexpr double kIconPx = 11;

// A single muted run at size 11; the count paragraph is rebuilt from this on every count change.
std::vector<RunStyle> countRuns(const QString& text) {
    return {
        {text, FaceSize::geist(11, Weight::regular), VelmoTheme::inkMuted, VelmoTheme::inkMuted}};
}
} // namespace

// The count starts with the label for zero and zero, so it already has a size when the first
// layout runs.
SearchField::SearchField(design::Kit& kit, QWidget* parent)
    : KitWidget(kit, parent), editor_(new QLineEdit(this)),
      count_(new ParagraphView(kit, countRuns(countLabel(0, 0)), 0, false, this)) {
    editor_->setFrame(false);
    editor_->setPlaceholderText(QStringLiteral("Find an app…"));
    editor_->setAccessibleName(QStringLiteral("Find an app"));
    editor_->setAccessibleDescription(
        QStringLiteral("Filters the list by name, description, or installer."));
    // The border follows the editor's focus, not the field's, so the field filters the editor's
    // events to hear its FocusIn and FocusOut.
    editor_->installEventFilter(this);
    QObject::connect(editor_, &QLineEdit::textChanged, editor_, [this](const QString& text) {
        // settingQuery_ is raised only while setQuery writes, so the owner hears user edits and
        // never its own echo.
        if (!settingQuery_ && onQueryChanged_) {
            onQueryChanged_(text);
        }
    });
    // Focusing the field focuses the editor, which is why focused() asks the editor.
    setFocusProxy(editor_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyLook();
}

QString SearchField::query() const {
    return editor_->text();
}

void SearchField::setQuery(const QString& query) {
    // An unchanged query leaves the editor untouched.
    if (query == editor_->text()) {
        return;
    }
    // The flag covers just the setText call, during which textChanged arrives synchronously and is
    // dropped by the handler.
    settingQuery_ = true;
    editor_->setText(query);
    settingQuery_ = false;
}

void SearchField::setCounts(int totalCount, int leftoverCount) {
    totalCount_ = totalCount;
    leftoverCount_ = leftoverCount;
    count_->setRuns(countRuns(countText()));
    // New text can change the label's width, and the field's width depends on it, so the size is
    // refixed before the layout.
    count_->setFixedSize(count_->sizeHint());
    layoutChildren();
}

QString SearchField::countText() const {
    return countLabel(totalCount_, leftoverCount_);
}

bool SearchField::focused() const {
    return editor_->hasFocus();
}

Color SearchField::borderColor() const {
    // Focused, the border is translucent teal; otherwise a faint white or black line depending on
    // the theme.
    if (focused()) {
        return VelmoTheme::teal.at(0.55);
    }
    return isDark() ? Color::white(0.1) : Color::black(0.08);
}

void SearchField::lookChanged() {
    applyLook();
    update();
}

void SearchField::applyLook() {
    const bool dark = isDark();
    // The font is set on every look change; it drives the editor's height, so the layout below is
    // redone.
    editor_->setFont(geist(13, Weight::regular));
    QPalette pal = editor_->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, VelmoTheme::primaryInk(dark).toQColor());
    pal.setColor(QPalette::PlaceholderText,
                 (dark ? Color::white(0.42) : VelmoTheme::inkFaint).toQColor());
    pal.setColor(QPalette::Highlight, VelmoTheme::teal.at(0.45).toQColor());
    // Selected text keeps the normal text colour over the teal highlight.
    pal.setColor(QPalette::HighlightedText, pal.color(QPalette::Text));
    editor_->setPalette(pal);
    count_->setFixedSize(count_->sizeHint());
    layoutChildren();
}

double SearchField::boxHeight() const {
    // The taller of the glyph and the editor's natural height, plus padding above and below: an
    // editor 20 high gives a box of 20 + 2 × 7 = 34.
    return std::max(IconBook::glyphSide(kIconPx),
                    static_cast<double>(editor_->sizeHint().height())) +
           2 * kPadV;
}

QSize SearchField::sizeHint() const {
    // Height is the box or the count label, whichever is taller, rounded up.
    return {360, static_cast<int>(
                     std::ceil(std::max(boxHeight(), static_cast<double>(count_->height()))))};
}

QSize SearchField::minimumSizeHint() const {
    return {160, sizeHint().height()};
}

QRectF SearchField::fieldRect() const {
    // The field takes the width left after the gap and the count, never below zero: width 400 and
    // a count 80 wide give 400 − 10 − 80 = 310.
    const double w = std::max(0.0, width() - kSpacing - count_->width());
    return {0, (height() - boxHeight()) / 2, w, boxHeight()};
}

void SearchField::layoutChildren() {
    const QRectF box = fieldRect();
    // Text begins after the left padding, the glyph and the gap between them.
    const double left = box.left() + kPadH + IconBook::glyphSide(kIconPx) + kIconGap;
    const int editorH = editor_->sizeHint().height();
    editor_->setGeometry(static_cast<int>(std::round(left)),
                         static_cast<int>(std::round(box.center().y() - editorH / 2.0)),
                         std::max(1, static_cast<int>(box.right() - kPadH - left)), editorH);
    // The count sits one spacing past the field's right edge, centred vertically in the whole
    // widget.
    count_->move(static_cast<int>(std::round(box.right() + kSpacing)),
                 static_cast<int>(std::round((height() - count_->height()) / 2.0)));
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    // The event is only noticed, never consumed, so the editor still handles its focus change.
    return KitWidget::eventFilter(watched, event);
}

void SearchField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    const QRectF box = fieldRect();
    p.fillPath(design::continuousRoundedRect(box, kRadius),
               Color::white(dark ? 0.05 : 0.5).toQColor());
    // The stroke runs on a rect inset by half its width so all of it lies inside the fill, with
    // the radius cut by the same amount to keep the curve parallel; the width is 1.0 focused and
    // 0.5 otherwise.
    const double bw = borderWidth();
    design::strokePath(p,
                       design::continuousRoundedRect(box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2),
                                                     kRadius - bw / 2),
                       bw, borderColor().toQColor());
    const double side = IconBook::glyphSide(kIconPx);
    // The glyph is rendered at the screen's pixel ratio and placed at the left padding, centred on
    // the field's middle.
    const QImage glass = kit().icons.render("magnifyingglass", Weight::semibold, kIconPx,
                                            VelmoTheme::inkMuted, devicePixelRatioF());
    p.drawImage(QPointF(box.left() + kPadH, box.center().y() - side / 2), glass);
}

} // namespace velmo::startup
