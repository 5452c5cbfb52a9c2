#include "startup/views/ListPlace.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace velmo::startup {

namespace {

const ListPlace::Landmark* shown(const std::vector<ListPlace::Landmark>& landmarks,
                                 const std::string& key, const QWidget& list) {
    for (const auto& l : landmarks) {
        if (l.key == key && l.widget->isVisibleTo(&list)) {
            return &l;
        }
    }
    return nullptr;
}

} // namespace

ListPlace::ListPlace(QWidget& list, Landmarks landmarks)
    : list_(&list), landmarks_(std::move(landmarks)) {}

ListPlace::~ListPlace() {
    release();
}

QAbstractScrollArea* ListPlace::scrollArea() const {
    for (QWidget* w = list_->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            return area->viewport()->isAncestorOf(list_) ? area : nullptr;
        }
    }
    return nullptr;
}

int ListPlace::yInView(const QWidget& w) const {
    return w.mapTo(scrollArea()->viewport(), QPoint(0, 0)).y();
}

void ListPlace::note(const QWidget* keepFocusIn) {
    release();
    regrouping_ = true;
    const auto now = landmarks_();
    noteView(now);
    noteFocus(now, keepFocusIn);
}

void ListPlace::noteView(const std::vector<Landmark>& now) {
    inView_.clear();
    const auto* area = scrollArea();
    if (!area || !list_->isVisible()) {
        return;
    }
    const int height = area->viewport()->height();
    for (const auto& l : now) {
        if (!l.widget->isVisibleTo(list_)) {
            continue;
        }
        const int y = yInView(*l.widget);
        if (y + l.widget->height() > 0 && y < height) {
            inView_.push_back({l.key, y});
        }
    }
    std::stable_sort(inView_.begin(), inView_.end(),
                     [](const Spot& a, const Spot& b) { return a.y < b.y; });
}

void ListPlace::noteFocus(const std::vector<Landmark>& now, const QWidget* keepFocusIn) {
    hadFocus_ = false;
    focus_ = nullptr;
    focusKey_.clear();
    // Asked of the window, not of the application: a window Qt does not count active still has
    // a focus it gives back once it is.
    QWidget* focus = list_->window()->focusWidget();
    if (!focus || !list_->isAncestorOf(focus) ||
        (keepFocusIn && (focus == keepFocusIn || keepFocusIn->isAncestorOf(focus)))) {
        return;
    }
    hadFocus_ = true;
    focus_ = focus;
    for (const auto& l : now) {
        if (l.widget == focus || l.widget->isAncestorOf(focus)) {
            focusKey_ = l.key;
            break;
        }
    }
}

bool ListPlace::takeFocusOff() {
    if (!regrouping_) {
        return false;
    }
    // Taken off, it goes nowhere, and nothing scrolls to it.
    if (QWidget* focus = list_->window()->focusWidget()) {
        focus->clearFocus();
    }
    return true;
}

void ListPlace::restore() {
    regrouping_ = false;
    const auto now = landmarks_();
    restoreFocus(now);
    holdAnchor(now);
}

void ListPlace::restoreFocus(const std::vector<Landmark>& now) {
    const bool had = std::exchange(hadFocus_, false);
    const QPointer<QWidget> was = std::exchange(focus_, nullptr);
    const std::string key = std::exchange(focusKey_, {});
    if (!had) {
        return;
    }
    const auto usable = [this](const QWidget* w) {
        return w && w->isVisibleTo(list_) && w->isEnabled();
    };
    if (usable(was)) {
        if (list_->window()->focusWidget() != was) {
            was->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // Its widget went with the regroup (a row that moved to another section is made anew).
    if (const Landmark* l = key.empty() ? nullptr : shown(now, key, *list_);
        l && usable(l->focusTarget)) {
        l->focusTarget->setFocus(Qt::OtherFocusReason);
    }
}

void ListPlace::holdAnchor(const std::vector<Landmark>& now) {
    auto* area = scrollArea();
    for (const auto& spot : inView_) {
        if (const Landmark* l = area ? shown(now, spot.key, *list_) : nullptr) {
            anchor_ = l->widget;
            anchorY_ = spot.y;
            break;
        }
    }
    inView_.clear();
    if (!anchor_) {
        return;
    }
    // Its line laid out now, top down, rather than in the passes posted for it: a widget made by
    // the regroup stands at its parent's corner until then, and one whose place is that corner
    // never moves to say where it is.
    std::vector<QWidget*> line;
    for (QWidget* w = anchor_; w; w = w->parentWidget()) {
        line.push_back(w);
        w->installEventFilter(this);
        watched_.emplace_back(w);
        if (w == list_) {
            break;
        }
    }
    std::reverse(line.begin(), line.end());
    for (QWidget* w : line) {
        if (QLayout* layout = w->layout()) {
            layout->activate();
        }
    }
    watch(area->verticalScrollBar());
    keep();
}

void ListPlace::watch(QScrollBar* bar) {
    bar_ = bar;
    // A range that changes moves the value back into it: the anchor takes it first, so the
    // clamp that follows changes nothing.
    barConnections_.push_back(
        QObject::connect(bar, &QScrollBar::rangeChanged, this, [this](int min, int max) {
            const int y = anchor_ && anchor_->isVisibleTo(list_) ? yInView(*anchor_) : anchorY_;
            scrolling_ = true;
            bar_->setValue(std::clamp(bar_->value() + y - anchorY_, min, max));
            scrolling_ = false;
        }));
    // Any other scroll is the user's (a wheel, a key, the focus moved by Tab): it wins.
    barConnections_.push_back(QObject::connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (!scrolling_) {
            release();
        }
    }));
}

void ListPlace::keep() {
    if (!anchor_) {
        // It went (a row that closed up): what stood below it stays where the last pass put it.
        release();
        return;
    }
    if (!bar_ || !anchor_->isVisibleTo(list_)) {
        return;
    }
    const int delta = yInView(*anchor_) - anchorY_;
    if (delta != 0) {
        scrolling_ = true;
        bar_->setValue(bar_->value() + delta);
        scrolling_ = false;
    }
}

bool ListPlace::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move) {
        keep();
    }
    return QObject::eventFilter(watched, event);
}

void ListPlace::release() {
    for (auto& w : watched_) {
        if (w) {
            w->removeEventFilter(this);
        }
    }
    watched_.clear();
    for (const auto& c : barConnections_) {
        QObject::disconnect(c);
    }
    barConnections_.clear();
    bar_ = nullptr;
    anchor_ = nullptr;
}

} // namespace velmo::startup
