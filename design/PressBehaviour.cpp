#include "design/PressBehaviour.h"

#include "design/Kit.h"
#include "design/Paint.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace velmo::design {

PressBehaviour::PressBehaviour(KitWidget& view, HitTest hit, std::function<void()> activate)
    : view_(&view), hit_(std::move(hit)), activate_(std::move(activate)) {
    view.setFocusPolicy(Qt::StrongFocus);
    view.installEventFilter(this);
    view.press_ = this;
}

PressBehaviour::~PressBehaviour() {
    view_->press_ = nullptr;
}

PressBehaviour::HitTest PressBehaviour::wholeWidget(const QWidget& view) {
    return [&view](const QPointF& pos) { return QRectF(view.rect()).contains(pos); };
}

PressBehaviour::HitTest PressBehaviour::frameCapsule(const KitWidget& view) {
    return [&view](const QPointF& pos) { return capsule(view.frameRect()).contains(pos); };
}

QRectF PressBehaviour::scaled(const QRectF& rect, double pressedScale) const {
    if (!pressed()) {
        return rect;
    }
    const double s = pressedScale;
    const QPointF c = rect.center();
    return {c.x() - rect.width() * s / 2, c.y() - rect.height() * s / 2, rect.width() * s,
            rect.height() * s};
}

void PressBehaviour::activate() {
    if (activate_) {
        activate_();
    }
}

void PressBehaviour::setState(bool held, bool over) {
    if (held == held_ && over == over_) {
        return;
    }
    const bool was = pressed();
    held_ = held;
    over_ = over;
    view_->update();
    if (onPressedChange_ && pressed() != was) {
        onPressedChange_(pressed());
    }
}

bool PressBehaviour::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        return view_->isEnabled() && keyPress(static_cast<const QKeyEvent&>(*event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // the second click of a double click is a click too
        return view_->isEnabled() && mousePress(static_cast<const QMouseEvent&>(*event));
    case QEvent::MouseMove:
        return mouseMove(static_cast<const QMouseEvent&>(*event));
    case QEvent::MouseButtonRelease:
        return mouseRelease(static_cast<const QMouseEvent&>(*event));
    case QEvent::Hide:
    case QEvent::EnabledChange:
        // A press cut short by the view going away or off must not fire on a later release.
        setState(false, false);
        return false;
    default:
        return false;
    }
}

bool PressBehaviour::keyPress(const QKeyEvent& e) {
    const int k = e.key();
    if (k != Qt::Key_Space && k != Qt::Key_Return && k != Qt::Key_Enter) {
        return false;
    }
    // A held key repeats; one press is one activation, and the repeats stop here rather than
    // reaching a parent that would scroll or default-button on them.
    if (!e.isAutoRepeat()) {
        activate();
    }
    return true;
}

bool PressBehaviour::mousePress(const QMouseEvent& e) {
    if (e.button() != Qt::LeftButton || !hit_(e.position())) {
        return false;
    }
    setState(true, true);
    return true;
}

bool PressBehaviour::mouseMove(const QMouseEvent& e) {
    if (!held_) {
        return false;
    }
    setState(true, hit_(e.position()));
    return true;
}

bool PressBehaviour::mouseRelease(const QMouseEvent& e) {
    if (e.button() != Qt::LeftButton || !held_) {
        return false;
    }
    const bool inside = hit_(e.position());
    setState(false, false);
    if (inside) {
        activate(); // last: the action may close the view this lives in
    }
    return true;
}

} // namespace velmo::design
