/*
 * Builds the crash-report screen's content: a title, a message whose wording depends on whether
 * the store can send, a disclosure that fades a report text box in and out, a "don't ask again"
 * checkbox, and the two choice buttons. Both choices read the checkbox at the moment of choosing,
 * suppress the report's signature in the store if it is ticked, and then run the matching Actions
 * callback. The box's visibility follows one animated value: an opacity effect is used while it
 * moves, and plain show or hide when it rests. Layout fills the window from the top down for the
 * header and from the bottom up for the buttons, and the report box gets what is left between
 * them.
 */
#include "windows/crashreport/CrashReportView.h"

#include "crashreport/CrashReportStore.h"
#include "windows/common/OnboardingBackdrop.h"
#include "windows/common/OnboardingDrawing.h"
#include "windows/common/ScreenParts.h"
#include "windows/common/TextBlock.h"
#include "windows/crashreport/CrashReportControls.h"
#include "windows/crashreport/CrashReportTextBox.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

namespace velmo::windows {

using design::Color;
using design::VelmoTheme;
using design::Weight;

namespace {

// The wash painted behind the header, tinted with the theme's coral; it is handed to
// paintOnboardingBackdrop on every paint.
TopWash coralWash() {
    return {VelmoTheme::coral, 0.14, 0.18, 220, 220};
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// offersSending_ is read from the store once, here, so the message wording and the send button's
// visibility stay fixed for the view's life; it is declared before message_, so it is already set
// when the message text is built.
CrashReportView::CrashReportView(design::Kit& kit, const OnboardingTheme& theme,
                                 crashreport::PendingReport report, const std::string& crashDate,
                                 crashreport::CrashReportStore& store, Actions actions,
                                 QWidget* parent)
    : KitWidget(kit, parent), theme_(theme), report_(std::move(report)), store_(store),
      actions_(std::move(actions)), offersSending_(store.canSend()),
      title_(new ScreenTitle(kit, QStringLiteral("Velmo crashed last time"), this,
                             ScreenTitle::kCrashReportPx)),
      message_(
          new TextBlock(kit, qs(messageText(crashDate, offersSending_)),
                        {design::FaceSize::geist(kMessagePx, Weight::regular),
                         LookColor{Color::white(0.6), VelmoTheme::inkMuted}, Qt::AlignHCenter, 2},
                        this)),
      disclosure_(new ReportDisclosure(
          kit, qs(report_.summary), [this] { toggleFullReport(); }, this)),
      box_(new CrashReportTextBox(kit, qs(report_.body), this)),
      checkbox_(new ReportCheckbox(
          kit, QStringLiteral("Don't ask me about this kind of crash again"), this)),
      dismissButton_(new ReportButton(
          kit, ReportButton::Kind::notThisTime, [this] { notThisTime(); }, this)),
      sendButton_(new ReportButton(
          kit, ReportButton::Kind::send, [this] { send(); }, this)),
      boxFade_(kit.clock, 0) {
    // The width comes from the theme and the height from kHeight; resizeEvent lays everything out
    // against this fixed size.
    setFixedSize(sizeHint());
    // Starts collapsed: hidden, matching showFullReport_ false and boxFade_ starting at 0.
    box_->hide();
    sendButton_->setVisible(offersSending_);
    boxFade_.setOnChange([this] { followFade(); });
    // The window gives it the focus, so Escape reaches it from wherever the focus moves: no
    // control of its own takes that key.
    setFocusPolicy(Qt::ClickFocus);
}

CrashReportView::~CrashReportView() = default;

// With crashDate "X" and no sending offered, this yields "Velmo ran into an error and quit
// unexpectedly on X. You can look through the details and copy them, or dismiss this and carry
// on."
std::string CrashReportView::messageText(const std::string& crashDate, bool offersSending) {
    const std::string crashed =
        "Velmo ran into an error and quit unexpectedly on " + crashDate + ". ";
    if (!offersSending) {
        return crashed + "You can look through the details and copy them, or dismiss this and "
                         "carry on.";
    }
    return crashed +
           "You can send the details to Morlen so he can fix it, or dismiss this and carry on.";
}

QSize CrashReportView::sizeHint() const {
    return {static_cast<int>(theme_.windowWidth), static_cast<int>(kHeight)};
}

bool CrashReportView::suppressFutureCrashes() const {
    return checkbox_->isChecked();
}

// Without the offer this returns before anything else, so even a ticked checkbox suppresses
// nothing.
void CrashReportView::send() {
    if (!offersSending_) {
        return;
    }
    if (suppressFutureCrashes()) {
        store_.suppress(report_.signature);
    }
    if (actions_.send) {
        actions_.send();
    }
}

// Unlike send(), this has no guard, so it works whether or not sending is offered.
void CrashReportView::notThisTime() {
    if (suppressFutureCrashes()) {
        store_.suppress(report_.signature);
    }
    if (actions_.dismiss) {
        actions_.dismiss();
    }
}

// The box is shown before a fade-in so its opacity can be seen rising; hiding waits until
// followFade sees the value come to rest at 0.
void CrashReportView::toggleFullReport() {
    showFullReport_ = !showFullReport_;
    disclosure_->setExpanded(showFullReport_);
    if (showFullReport_) {
        box_->show();
    }
    boxFade_.animate(showFullReport_ ? 1 : 0, design::Animation::easeInOut(kToggleSeconds));
}

void CrashReportView::followFade() {
    // Clamped because an easing curve may step slightly past 0 or 1.
    const double v = std::clamp(boxFade_.value(), 0.0, 1.0);
    if (boxFade_.animating()) {
        // The effect is created once, on the first animated step, and then reused for the rest of
        // the fade.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(box_->graphicsEffect());
        if (effect == nullptr) {
            effect = new QGraphicsOpacityEffect(box_);
            box_->setGraphicsEffect(effect); // owned by the box
        }
        effect->setOpacity(v);
        return;
    }
    // At rest the box is drawn as it is, or not at all.
    box_->setGraphicsEffect(nullptr);
    box_->setVisible(v > 0);
}

void CrashReportView::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape counts; Shift+Escape and similar combinations go on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // Auto-repeats are still accepted so they do not travel further, but only the first press
        // dismisses.
        if (!event->isAutoRepeat()) {
            notThisTime();
        }
        return;
    }
    // Return and Enter go on to the window, whose default action sends.
    KitWidget::keyPressEvent(event);
}

QPointF CrashReportView::iconCentre() const {
    // With kHeaderTop 36 and kIconGlow 110, the centre sits 91 px down, halfway across the width.
    return {width() / 2.0, kHeaderTop + kIconGlow / 2};
}

void CrashReportView::resizeEvent(QResizeEvent*) {
    const double w = width();
    const double h = height();
    // The title starts below the icon's glow: 36 + 110 + 12 = 158.
    double y = kHeaderTop + kIconGlow + kHeaderSpacing;
    const QSize t = title_->sizeHint();
    title_->setGeometry(QRectF((w - t.width()) / 2, y, t.width(), t.height()).toAlignedRect());
    y += t.height() + kHeaderSpacing;
    // For a width of 420, the message is min(420 - 64, 360) = 356 wide, centred, and as tall as
    // its text needs at that width.
    const double mw = std::min(w - 2 * kMessageInset, kMessageMaxWidth);
    const double mh = message_->heightFor(mw);
    message_->setGeometry(QRectF((w - mw) / 2, y, mw, mh).toAlignedRect());
    y += mh + kReportTop;

    const double columnWidth = w - 2 * kSideInset;
    const double dh = disclosure_->frameHeight();
    disclosure_->setFrameGeometry(QRectF(kSideInset, y, columnWidth, dh).toAlignedRect());
    y += dh + kReportBoxTop;

    // The last row sits on the bottom edge, the checkbox above it.
    const QSize dismiss = dismissButton_->frameSize();
    const QSize send = sendButton_->frameSize();
    // Both buttons share a row as tall as the taller one, and each is centred vertically in it;
    // the send button is placed even while it is hidden.
    const double rowHeight = std::max(dismiss.height(), send.height());
    const double rowTop = h - kBottomInset - rowHeight;
    dismissButton_->setFrameGeometry(QRectF(kSideInset, rowTop + (rowHeight - dismiss.height()) / 2,
                                            dismiss.width(), dismiss.height())
                                         .toAlignedRect());
    sendButton_->setFrameGeometry(QRectF(w - kSideInset - send.width(),
                                         rowTop + (rowHeight - send.height()) / 2, send.width(),
                                         send.height())
                                      .toAlignedRect());
    const QRectF checkboxFrame = checkbox_->frameRect();
    // The checkbox's bottom sits kCheckboxBottom (14) above the button row.
    const double checkboxTop = rowTop - kCheckboxBottom - checkboxFrame.height();
    checkbox_->setFrameGeometry(
        QRectF(kSideInset, checkboxTop, checkboxFrame.width(), checkboxFrame.height())
            .toAlignedRect());

    // The window is too short for every part at its full height once the report is shown:
    // the box gives up what the buttons need, so they never leave the window.
    const double boxHeight =
        std::clamp(checkboxTop - kMinSpacer - y, 0.0, CrashReportTextBox::kHeight);
    box_->setGeometry(QRectF(kSideInset, y, columnWidth, boxHeight).toAlignedRect());
}

void CrashReportView::paintIcon(QPainter& p) {
    // In dark mode the glow and disc are drawn a little stronger: 0.3 and 0.2 instead of 0.26 and
    // 0.16.
    const bool dark = isDark();
    const QPointF c = iconCentre();
    drawGlowingDisc(p, c,
                    {.tint = VelmoTheme::coral,
                     .glowDiameter = kIconGlow,
                     .glowRadius = kIconGlowRadius,
                     .glowAlpha = dark ? 0.3 : 0.26,
                     .discDiameter = kIconDisc,
                     .discAlpha = dark ? 0.2 : 0.16,
                     .rim = VelmoTheme::redDeep.at(0.4)});
    drawSymbol(p, kit(), "exclamationmark.triangle.fill", Weight::semibold, kIconPx,
               VelmoTheme::redDeep, c, devicePixelRatioF());
}

void CrashReportView::paintEvent(QPaintEvent*) {
    // Only the backdrop and the icon are drawn here, the icon over the backdrop; the child widgets
    // paint themselves on top.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintOnboardingBackdrop(p, kit(), rect(), theme_, isDark(), coralWash(), devicePixelRatioF());
    paintIcon(p);
}

} // namespace velmo::windows
