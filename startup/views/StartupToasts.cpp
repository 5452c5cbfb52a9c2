/*
 * Builds the startup screen's toasts. StartupToastFrame holds a fixed-size horizontal row (a
 * SymbolSlot first, then the message, any extras and an optional button) and paints the capsule,
 * its shadows and the symbol into the slot's geometry. UndoToastView adds a countdown ring and an
 * Undo button driven by UndoCountdown. HelperUnavailableToast adds a message, possibly with an
 * approve or reinstall button, and runs a HelperToastTimer. Both start their timers afresh on
 * every non-spontaneous show, stop them on non-spontaneous hide, and stop them again on
 * destruction.
 */
#include "startup/views/StartupToasts.h"

#include "core/PlatformWords.h"
#include "design/Paint.h"
#include "startup/views/Paragraph.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <cmath>

namespace velmo::startup {

using design::Color;
using design::FaceSize;
using design::VelmoTheme;
using design::Weight;

namespace {

constexpr double kSymbolPx = 13;
// The slot reserves 16 px square, while the symbol itself renders at 13 px and is centred in it.
constexpr int kSymbolSide = 16;

QString words(const std::string& text) {
    return QString::fromStdString(core::platformText(text));
}

QString kindWord(StartupItemService::UndoAction::Kind kind) {
    return QString::fromStdString(UndoCountdown::kindWord(kind));
}

// The toast's leading symbol, drawn by the frame; this only holds its place in the row.
class SymbolSlot final : public QWidget {
public:
    explicit SymbolSlot(QWidget* parent) : QWidget(parent) {
        setFixedSize(kSymbolSide, kSymbolSide);
        // Clicks pass through the slot to the frame beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

} // namespace

// ---- ToastActionButton ----

ToastActionButton::ToastActionButton(design::Kit& kit, QString label, QString accessibilityLabel,
                                     QString hint, std::function<void()> action, QWidget* parent)
    : KitWidget(kit, parent), label_(std::move(label)),
      accessibilityLabel_(std::move(accessibilityLabel)), hint_(std::move(hint)),
      press_(*this, design::PressBehaviour::frameCapsule(*this), std::move(action)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Pressing changes both the fill and the rect returned by press_, so every change needs a
    // repaint.
    press_.setOnPressedChange([this](bool) { update(); });
}

QFont ToastActionButton::labelFont() const {
    return geist(11.5, Weight::semibold);
}

QSize ToastActionButton::sizeHint() const {
    const QFontMetricsF m(labelFont());
    // The label gets 28 px of horizontal padding (14 per side) and 12 px of vertical padding.
    return {static_cast<int>(std::ceil(m.horizontalAdvance(label_) + 28)),
            static_cast<int>(std::ceil(m.height() + 12))};
}

void ToastActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The capsule is drawn in the rect press_ returns for frameRect() with 0.96, so press feedback
    // changes the drawn shape.
    const QRectF r = press_.scaled(frameRect(), 0.96);
    p.setPen(Qt::NoPen);
    p.setBrush(Color::white(press_.pressed() ? 0.22 : 0.14).toQColor());
    // A pressed button is brighter: white at 0.22 instead of 0.14.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Color::white(0.6).toQColor(), 1));
        // The focus ring is inset half a pixel so the 1 px stroke stays inside the capsule's edge.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
    }
    p.setFont(labelFont());
    p.setPen(Color::white().toQColor());
    p.drawText(r, Qt::AlignCenter, label_);
}

// ---- ToastMessage ----

ToastMessage::ToastMessage(design::Kit& kit, const QString& lead, double leadOpacity,
                           const QString& name, QString accessibilityLabel, QWidget* parent,
                           QString description, const QString& trail)
    : KitWidget(kit, parent), label_(std::move(accessibilityLabel)),
      description_(std::move(description)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    const Color leadColour = Color::white(leadOpacity);
    // The lead and the trail share one colour, set by leadOpacity. Only the name is full white and
    // semibold.
    const auto muted = [&](const QString& text) {
        return RunStyle{text, FaceSize::geist(12, Weight::regular), leadColour, leadColour};
    };
    lead_ = new ParagraphView(kit, {muted(lead)}, 0, false, this);
    std::vector<RunStyle> named{
        {name, FaceSize::geist(12, Weight::semibold), Color::white(), Color::white()}};
    // The trail goes into the name's paragraph, so it flows directly after the name rather than as
    // a separate item in the layout.
    if (!trail.isEmpty()) {
        named.push_back(muted(trail));
    }
    name_ = new ParagraphView(kit, std::move(named), 0, false, this);
    // A message that starts with the name has no lead to hold a place for.
    if (lead.isEmpty()) {
        lead_->hide();
    } else {
        row->addWidget(lead_, 0, Qt::AlignVCenter);
    }
    row->addWidget(name_, 0, Qt::AlignVCenter);
}

QString ToastMessage::text() const {
    const QString& lead = lead_->paragraph().text();
    // A non-empty lead is joined to the name with one space, for example "Removed Foo".
    return lead.isEmpty() ? name_->paragraph().text()
                          : lead + QLatin1Char(' ') + name_->paragraph().text();
}

// ---- StartupToastFrame ----

StartupToastFrame::StartupToastFrame(design::Kit& kit, std::string symbol, Color symbolColor,
                                     QWidget* parent)
    : KitWidget(kit, parent), symbol_(std::move(symbol)), symbolColor_(symbolColor),
      row_(new QHBoxLayout(this)) {
    const QMargins b = bleed();
    // Inner padding is 18 left, 9 top and bottom and 8 right, plus whatever bleed() returns on
    // each side.
    row_->setContentsMargins(18 + b.left(), 9 + b.top(), 8 + b.right(), 9 + b.bottom());
    row_->setSpacing(kSpacing);
    // SetFixedSize makes the frame take exactly its layout's size hint.
    row_->setSizeConstraint(QLayout::SetFixedSize);
    // The slot is added first, which is how paintEvent finds it at itemAt(0). Later calls append
    // in order: message, extras, button.
    row_->addWidget(new SymbolSlot(this), 0, Qt::AlignVCenter);
}

void StartupToastFrame::setMessage(ToastMessage* message) {
    message_ = message;
    // The message is appended after whatever is already in the row, so callers must add it before
    // any extras or the button.
    row_->addWidget(message, 0, Qt::AlignVCenter);
}

void StartupToastFrame::addWidget(QWidget* w) {
    row_->addWidget(w, 0, Qt::AlignVCenter);
}

void StartupToastFrame::setButton(ToastActionButton* button) {
    button_ = button;
    row_->addWidget(button, 0, Qt::AlignVCenter);
}

void StartupToastFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    QPainterPath capsule;
    capsule.addRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    // Two shadows are drawn: a wide, soft one first and then a tight, darker-edged one, both under
    // the fill.
    design::drawShadow(p, kit().blurs, capsule, {Color::black(0.2), 14, {0, 4}});
    design::drawShadow(p, kit().blurs, capsule, {Color::black(0.1), 3, {0, 1}});
    p.fillPath(capsule, fill().toQColor());

    // The symbol sits in the row's first slot.
    if (auto* item = row_->itemAt(0); item && item->widget()) {
        const QRectF slot = item->widget()->geometry();
        const double dpr = devicePixelRatioF();
        const QImage image =
            kit().icons.render(symbol_, Weight::semibold, kSymbolPx, symbolColor_, dpr);
        // The image is in device pixels; dividing by dpr gives its logical size, centred on the
        // slot.
        const QSizeF size(image.width() / dpr, image.height() / dpr);
        p.drawImage(QRectF(slot.center() - QPointF(size.width() / 2, size.height() / 2), size),
                    image);
    }
}

// ---- UndoToastView ----

UndoToastView::UndoToastView(design::Kit& kit, runtime::Scheduler& scheduler,
                             StartupItemService& service, platform::Announcer& announcer,
                             UndoAction action, QWidget* parent)
    : StartupToastFrame(kit, "checkmark.circle.fill", VelmoTheme::green, parent),
      service_(&service), action_(std::move(action)), countdown_(scheduler, service, announcer),
      ring_(new CountdownRing(kit, 1.0, this)) {
    const QString kind = kindWord(action_.kind);
    const QString name = QString::fromStdString(action_.displayName);
    // The lead is the kind word at 0.78 opacity, and the spoken label is "kind name".
    setMessage(new ToastMessage(kit, kind, 0.78, name, kind + QLatin1Char(' ') + name, this));
    addWidget(ring_);
    setButton(new ToastActionButton(
        kit, QStringLiteral("Undo"),
        QStringLiteral("Undo ") + kind.toLower() + QLatin1Char(' ') + name, {}, [this] { undo(); },
        this));
    // The ring shows the fraction remaining: an elapsed value of 0.25 sets it to 0.75.
    elapsedSub_ = countdown_.elapsed.subscribe([this](double e) { ring_->setProgress(1.0 - e); });
}

UndoToastView::~UndoToastView() {
    // Stopping here means no countdown keeps running once the view is gone.
    countdown_.stop();
}

void UndoToastView::undo() {
    // Stops the countdown first, so a removal being restored is never committed.
    countdown_.stop();
    // Removed items go back through undoRemove. Every other kind goes through undoPause.
    if (action_.kind == UndoAction::Kind::removed) {
        service_->undoRemove(action_);
    } else {
        service_->undoPause(action_);
    }
}

QSize UndoToastView::sizeHint() const {
    // The toast's size is whatever its fixed-size row layout asks for.
    return layout()->sizeHint();
}

void UndoToastView::showEvent(QShowEvent* event) {
    StartupToastFrame::showEvent(event);
    // Spontaneous show and hide events come from the window system, for example when a window is
    // minimised or restored. They neither restart nor stop the countdown.
    if (!event->spontaneous()) {
        // The window runs only while the toast is on screen, afresh each time it shows.
        countdown_.stop();
        countdown_.start(action_);
    }
}

void UndoToastView::hideEvent(QHideEvent* event) {
    StartupToastFrame::hideEvent(event);
    if (!event->spontaneous()) {
        countdown_.stop();
    }
}

// ---- HelperUnavailableToast ----

HelperUnavailableToast::HelperUnavailableToast(design::Kit& kit, runtime::Scheduler& scheduler,
                                               StartupItemService& service,
                                               platform::Announcer& announcer,
                                               HelperUnavailable state, QWidget* parent)
    : StartupToastFrame(kit, symbolFor(state.reason), VelmoTheme::gold, parent),
      state_(std::move(state)), timer_(scheduler, service, announcer) {
    const QString lead = leadText(state_);
    const QString name = QString::fromStdString(state_.displayName);
    const QString trail = words(HelperToastTimer::trail(state_));
    // The trail is appended with no space before it. Without a lead, the label starts with the
    // name.
    const QString label = lead.isEmpty() ? name + trail : lead + QLatin1Char(' ') + name + trail;
    setMessage(new ToastMessage(kit, lead, 0.82, name, label, this,
                                QString::fromStdString(state_.detail), trail));
    // A refusal was the answer, and a row whose files changed is to be looked at again: neither
    // a reinstall nor an approval would change either.
    if (state_.reason == HelperUnavailable::Reason::refused ||
        state_.reason == HelperUnavailable::Reason::changed) {
        return;
    }
    // notApproved opens the approval settings. Any other reason that gets this far gets Reinstall.
    const bool approve = state_.reason == HelperUnavailable::Reason::notApproved;
    setButton(new ToastActionButton(
        kit, buttonText(state_.reason), buttonAccessibilityLabel(state_.reason), buttonHint(state_),
        [&service, approve] {
            if (approve) {
                service.openHelperApproval();
            } else {
                service.reinstallHelper();
            }
        },
        this));
}

HelperUnavailableToast::~HelperUnavailableToast() {
    timer_.stop();
}

QString HelperUnavailableToast::leadText(const HelperUnavailable& state) {
    return words(HelperToastTimer::lead(state));
}

QString HelperUnavailableToast::buttonText(HelperUnavailable::Reason reason) {
    // The approval's button says what it starts, as the popover's own link does.
    return reason == HelperUnavailable::Reason::notApproved ? QStringLiteral("Approve Helper")
                                                            : QStringLiteral("Reinstall");
}

QString HelperUnavailableToast::buttonAccessibilityLabel(HelperUnavailable::Reason reason) {
    return reason == HelperUnavailable::Reason::notApproved
               ? words("Open Login Items in System Settings")
               : QStringLiteral("Reinstall background helper");
}

QString HelperUnavailableToast::buttonHint(const HelperUnavailable& state) {
    const QString name = QString::fromStdString(state.displayName);
    if (state.reason == HelperUnavailable::Reason::notApproved) {
        // The approval hint repeats the lead followed by the item's name.
        return leadText(state) + QLatin1Char(' ') + name;
    }
    // A failed undo leaves nothing to try again.
    if (state.undoing) {
        return QStringLiteral("Rebuilds the helper.");
    }
    return QStringLiteral("Rebuilds the helper. Try Remove on ") + name +
           QStringLiteral(" again afterwards.");
}

std::string HelperUnavailableToast::symbolFor(HelperUnavailable::Reason reason) {
    // A helper that isn't responding gets the wrench symbol; every other reason gets the warning
    // triangle.
    return reason == HelperUnavailable::Reason::notResponding ? "wrench.and.screwdriver.fill"
                                                              : "exclamationmark.triangle.fill";
}

QSize HelperUnavailableToast::sizeHint() const {
    // Sized by its row layout, like UndoToastView.
    return layout()->sizeHint();
}

void HelperUnavailableToast::showEvent(QShowEvent* event) {
    StartupToastFrame::showEvent(event);
    // Spontaneous events are ignored here too, so only real shows restart the timer and only real
    // hides stop it.
    if (!event->spontaneous()) {
        // Seven seconds from each time it shows.
        timer_.stop();
        timer_.start(state_);
    }
}

void HelperUnavailableToast::hideEvent(QHideEvent* event) {
    StartupToastFrame::hideEvent(event);
    if (!event->spontaneous()) {
        timer_.stop();
    }
}

} // namespace velmo::startup
