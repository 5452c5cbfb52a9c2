#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <functional>

class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace velmo::design {

class KitWidget;

// How every pressable view of the kit answers a press, so that a row, a pill, a switch and the
// quit button never disagree: Space, Return and Enter activate it at once; a left press on its
// hit area shows it pressed, the release activates it only when it comes up over the hit area,
// and dragging off takes the pressed look away (dragging back on brings it back), so sliding off
// is the way to change one's mind. It watches the view's own events and answers the view's
// accessibility press; the view only says where it can be hit and what activating it does.
class PressBehaviour final : public QObject {
public:
    using HitTest = std::function<bool(const QPointF&)>;

    PressBehaviour(KitWidget& view, HitTest hit, std::function<void()> activate);
    ~PressBehaviour() override;
    PressBehaviour(const PressBehaviour&) = delete;
    PressBehaviour& operator=(const PressBehaviour&) = delete;

    // The whole of the widget is its hit area (rows are one button, empty space included).
    static HitTest wholeWidget(const QWidget& view);
    // The capsule of the view's frame is its hit area: its bleed (shadow room) is not.
    static HitTest frameCapsule(const KitWidget& view);

    // True while a left press that started on the hit area is held over it.
    bool pressed() const { return held_ && over_; }
    // The one pressed-scale rule: what a view shrinks to show a press shrinks about its own
    // centre, by the view's own factor, and only while pressed() holds.
    double scale(double pressedScale) const { return pressed() ? pressedScale : 1.0; }
    QRectF scaled(const QRectF& rect, double pressedScale) const;
    // Hears every change of pressed(), for views that animate their press.
    void setOnPressedChange(std::function<void(bool)> fn) { onPressedChange_ = std::move(fn); }

    void activate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPress(const QKeyEvent& e);
    bool mousePress(const QMouseEvent& e);
    bool mouseMove(const QMouseEvent& e);
    bool mouseRelease(const QMouseEvent& e);
    void setState(bool held, bool over);

    KitWidget* view_;
    HitTest hit_;
    std::function<void()> activate_;
    std::function<void(bool)> onPressedChange_;
    bool held_ = false;
    bool over_ = false;
};

} // namespace velmo::design
