/*
 * Shows one settings tab's body in a borderless scroll area with no scroll bars, and cross-fades
 * bodies when the tab changes. SettingsBodyStack keeps every body still on screen in bodies_, the
 * current one last, each paired with a PresenceFade whose presence also lowers it by up to kDrop.
 * replace adds the new body and fades the older ones to zero. Once a fade is gone, purge runs on a
 * later scheduler pass and deletes the faded bodies, never the last one.
 */
#include "windows/settings/SettingsContentArea.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace velmo::windows {

SettingsBodyStack::SettingsBodyStack(design::AnimationClock& clock, QWidget* parent)
    : QWidget(parent), clock_(&clock) {
    // Height-for-width lets the scroll area ask how tall a body is at the width the stack is
    // given.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

SettingsBodyStack::~SettingsBodyStack() {
    // Cancelling makes any purge already posted do nothing. The fades are destroyed before
    // QWidget's destructor deletes the child body widgets.
    lifetime_.cancel();
    for (auto& b : bodies_) {
        b.fade.reset();
    }
}

int SettingsBodyStack::bodyHeight(const QWidget& body, int width) const {
    // A body with no height-for-width, or one that answers -1, falls back to its size hint's
    // height.
    const int h = body.hasHeightForWidth() ? body.heightForWidth(width) : -1;
    return h >= 0 ? h : body.sizeHint().height();
}

int SettingsBodyStack::heightForWidth(int width) const {
    const QWidget* body = current();
    // The body gets the width less both side paddings, never below zero. An empty stack is kPadTop
    // + kPadBottom = 36 tall.
    const int inner = body ? bodyHeight(*body, std::max(0, width - 2 * kPadH)) : 0;
    return kPadTop + std::max(0, inner) + kPadBottom;
}

QSize SettingsBodyStack::sizeHint() const {
    const QWidget* body = current();
    const int width = (body ? body->sizeHint().width() : 0) + 2 * kPadH;
    return {width, heightForWidth(width)};
}

void SettingsBodyStack::place(QWidget& view, const design::PresenceFade& fade) const {
    const int width = std::max(0, this->width() - 2 * kPadH);
    // At presence 1 the view sits at kPadTop, and at presence 0 it sits kDrop = 4 lower. At 0.5
    // the offset is 2, so an arriving body rises and a leaving one sinks.
    const double drop = kDrop * (1 - fade.presence());
    view.setGeometry(kPadH, kPadTop + static_cast<int>(std::lround(drop)), width,
                     bodyHeight(view, width));
}

void SettingsBodyStack::resizeEvent(QResizeEvent*) {
    for (const auto& b : bodies_) {
        place(*b.view, *b.fade);
    }
}

bool SettingsBodyStack::event(QEvent* e) {
    if (e->type() == QEvent::LayoutRequest) {
        // A body changed its height (a list that grew): the scroll area measures again.
        updateGeometry();
        // Re-placing gives a grown body its new height at once.
        for (const auto& b : bodies_) {
            place(*b.view, *b.fade);
        }
    }
    return QWidget::event(e);
}

void SettingsBodyStack::replace(std::unique_ptr<QWidget> body,
                                std::optional<design::Animation> animation) {
    // Qt's parent now owns the widget, and the unique_ptr no longer deletes it.
    QWidget* view = body.release();
    view->setParent(this);
    if (!animation) {
        for (auto& b : bodies_) {
            b.fade.reset();
            delete b.view;
        }
        bodies_.clear();
    }
    // The token lets a posted purge tell whether the stack has since been destroyed.
    const auto alive = lifetime_.token();
    for (auto& b : bodies_) {
        // The old body takes no more clicks while it goes.
        b.view->setAttribute(Qt::WA_TransparentForMouseEvents);
        b.view->setEnabled(false);
        design::PresenceFade& fade = *b.fade;
        QWidget* leaving = b.view;
        // Destroying a fade inside its own step would destroy the running callback, so the purge
        // is posted to the scheduler instead.
        fade.setOnStep([this, &fade, leaving, alive] {
            place(*leaving, fade);
            if (fade.gone()) {
                clock_->scheduler().post([this, alive] {
                    if (!alive.cancelled()) {
                        purge();
                    }
                });
            }
        });
        // bodies_ was emptied above whenever there is no animation, so this loop only runs when
        // there is an animation to dereference.
        fade.animateTo(0, *animation);
    }
    // The new body starts at presence 0 so it can fade in, or at 1 when it is shown at once.
    bodies_.push_back(
        {view, std::make_unique<design::PresenceFade>(*clock_, *view, animation ? 0 : 1)});
    design::PresenceFade& fade = *bodies_.back().fade;
    fade.setOnStep([this, view, &fade] { place(*view, fade); });
    if (animation) {
        fade.animateTo(1, *animation);
    }
    place(*view, fade);
    view->show();
    updateGeometry();
}

void SettingsBodyStack::purge() {
    // Stopping before the last entry keeps the current body even if its fade is gone. An erase
    // leaves i in place, so the entry that slid down is checked next.
    for (std::size_t i = 0; i + 1 < bodies_.size();) {
        if (bodies_[i].fade->gone()) {
            bodies_[i].fade.reset();
            delete bodies_[i].view;
            bodies_.erase(bodies_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

SettingsContentArea::SettingsContentArea(design::Kit& kit, std::vector<ToastFeed> toasts,
                                         QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), stack_(new SettingsBodyStack(kit.clock)),
      toasts_(kit, *this, std::move(toasts)) {
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The stack is resized to the viewport's width, so bodies always span the area.
    scroll_->setWidgetResizable(true);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(stack_);
    // The window's own colour shows through (setWidget turns the fill on).
    stack_->setAutoFillBackground(false);
}

SettingsContentArea::~SettingsContentArea() = default;

void SettingsContentArea::showBody(std::unique_ptr<QWidget> body,
                                   std::optional<design::Animation> animation) {
    stack_->replace(std::move(body), animation);
    // Each tab starts at its top.
    scroll_->verticalScrollBar()->setValue(0);
}

void SettingsContentArea::resizeEvent(QResizeEvent*) {
    // The scroll area fills the whole content area, and the toasts are laid out again over it.
    scroll_->setGeometry(rect());
    toasts_.relayout();
}

} // namespace velmo::windows
