/*
 * A read-only, selectable, monospaced view of the crash report. A QPlainTextEdit child, inset by
 * kInset, draws the text over a transparent background, while this widget paints the rounded fill
 * and hairline border behind it. applyLook() sets the colours on the child's palette and on its
 * vertical scroll bar's style sheet. It runs at construction and again on each look change, so
 * text, selection and handle colours track the theme.
 */
#include "windows/crashreport/CrashReportTextBox.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

namespace velmo::windows {

using design::Color;
using design::VelmoTheme;

namespace {

QString rgba(const Color& c) {
    // Each channel is scaled to 0–255, while alpha is written as the colour's own fraction.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(qRound(c.r * 255))
        .arg(qRound(c.g * 255))
        .arg(qRound(c.b * 255))
        .arg(c.a);
}

// A thin bar on no track, so the box keeps its own look in either theme.
QString scrollBarStyle(bool dark) {
    const Color handle = dark ? Color::white(0.28) : Color::black(0.25);
    // Zero-height add and sub lines remove the arrow buttons, and transparent pages remove the
    // track. What remains is a thin handle with rounded ends and a 24px minimum height.
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 9px;"
                          " margin: 3px 2px 3px 0; }"
                          "QScrollBar::handle:vertical { background: %1; border-radius: 3px;"
                          " min-height: 24px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                          " { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                          " { background: transparent; }")
        .arg(rgba(handle));
}

} // namespace

CrashReportTextBox::CrashReportTextBox(design::Kit& kit, const QString& body, QWidget* parent)
    : KitWidget(kit, parent), text_(new QPlainTextEdit(this)) {
    text_->setFrameShape(QFrame::NoFrame);
    text_->setReadOnly(true);
    // The child is read-only but still lets mouse and keyboard select text, so the report can be
    // copied.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Lines wrap at the widget's width, breaking long unbroken tokens anywhere, so horizontal
    // scrolling is turned off.
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Neither the viewport nor the editor fills its background, so the rounded fill painted by
    // this widget shows through.
    text_->viewport()->setAutoFillBackground(false);
    text_->setAutoFillBackground(false);
    // The document margin adds the rest of the padding beyond the inset, so the text sits kPadding
    // in from the widget's edge.
    text_->document()->setDocumentMargin(kPadding - kInset);
    text_->setAccessibleName(QStringLiteral("Crash report contents"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // This converts a pixel size to points at the widget's vertical DPI. For example, 11px at 96
    // DPI gives 11 * 72 / 96 = 8.25pt.
    mono.setPointSizeF(kFontPx * 72.0 / logicalDpiY());
    text_->setFont(mono);
    text_->setPlainText(body);
    applyLook();
}

Color CrashReportTextBox::textColor() const {
    return isDark() ? Color::white(0.75) : VelmoTheme::inkSecondary;
}

Color CrashReportTextBox::fillColor() const {
    return isDark() ? Color::black(0.3) : Color::white(0.5);
}

void CrashReportTextBox::lookChanged() {
    // The palette and the scroll bar sheet are rebuilt for the new look, then the frame repaints
    // in its new fill.
    applyLook();
    update();
}

void CrashReportTextBox::applyLook() {
    QPalette palette = text_->palette();
    // Transparent base and window colours keep the palette from painting over the rounded fill.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, textColor().toQColor());
    palette.setColor(QPalette::Highlight,
                     (isDark() ? VelmoTheme::teal : VelmoTheme::tealDeep).at(0.55).toQColor());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    text_->setPalette(palette);
    text_->verticalScrollBar()->setStyleSheet(scrollBarStyle(isDark()));
}

void CrashReportTextBox::resizeEvent(QResizeEvent*) {
    // The square-cornered child is inset by kInset on every side, inside the rounded border.
    text_->setGeometry(rect().adjusted(kInset, kInset, -kInset, -kInset));
}

void CrashReportTextBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    p.fillPath(design::continuousRoundedRect(frame, kCornerRadius), fillColor().toQColor());
    // The hairline is inset by half its width and its radius reduced to match, so its outer edge
    // follows the fill's edge.
    const double w = 0.5;
    design::strokePath(p,
                       design::continuousRoundedRect(frame.adjusted(w / 2, w / 2, -w / 2, -w / 2),
                                                     kCornerRadius - w / 2),
                       w, (isDark() ? Color::white(0.08) : Color::black(0.06)).toQColor());
}

} // namespace velmo::windows
