/*
 * Gives popover buttons their shared hover, press and accessibility behaviour. The press behaviour
 * asks hitArea() whether a point counts, feeds its pressed state into the press motion, and runs
 * the action on a tap. Hover events set the flag from hitArea(). The flag in turn eases or snaps
 * the hover progress, calls the subclass hook, and then calls the outside callback.
 */
#include "popover/views/PopoverButton.h"

#include <QHoverEvent>
#include <QTextDocument>

namespace velmo::popover {

PopoverButton::PopoverButton(design::Kit& kit, PressStyle press,
                             std::optional<design::Animation> hover, std::function<void()> action,
                             QWidget* parent)
    : KitWidget(kit, parent), action_(std::move(action)), hoverAnimation_(hover),
      hover_(kit.clock, 0), pressMotion_(kit.clock, press),
      press_(
          *this, [this](const QPointF& pos) { return hitArea().contains(pos); },
          [this] {
              // An empty action is allowed; the tap then does nothing.
              if (action_) {
                  action_();
              }
          }) {
    setAttribute(Qt::WA_Hover);
    hover_.setOnChange([this] { update(); });
    pressMotion_.setOnChange([this] { update(); });
    press_.setOnPressedChange([this](bool pressed) { pressMotion_.setPressed(pressed); });
}

QPainterPath PopoverButton::hitArea() const {
    QPainterPath path;
    path.addRect(frameRect());
    return path;
}

// Repeats are ignored, so the hook and the callback each fire once per real change.
void PopoverButton::setHovered(bool hovered) {
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    const double to = hovered ? 1.0 : 0.0;
    if (hoverAnimation_) {
        hover_.animate(to, *hoverAnimation_);
    } else {
        hover_.set(to);
    }
    hoverChanged(hovered);
    if (onHoverChanged_) {
        onHoverChanged_(hovered);
    }
}

// Both notifications are sent even if only one of the texts changed.
void PopoverButton::setAccessibleTexts(QString name, QString hint) {
    name_ = std::move(name);
    hint_ = std::move(hint);
    notifyAccessibleChange(QAccessible::NameChanged);
    notifyAccessibleChange(QAccessible::DescriptionChanged);
}

void PopoverButton::setPlainToolTip(const QString& text) {
    // Rich text whose every character is escaped: plain text would be taken for markup as soon
    // as it looked like some.
    setToolTip(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

bool PopoverButton::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // HoverMove is checked again each time, so leaving the circle while still inside the
        // widget clears hover.
        setHovered(hitArea().contains(static_cast<QHoverEvent*>(e)->position()));
        break;
    case QEvent::HoverLeave:
        setHovered(false);
        break;
    case QEvent::Hide:
        // The flag starts false whenever the button shows again; nothing eases while hidden.
        setHovered(false);
        // Cuts off any ease still running, so the progress is really 0 and not on its way there.
        hover_.set(0);
        break;
    default:
        break;
    }
    return KitWidget::event(e);
}

} // namespace velmo::popover
