/*
 * Runs one startup-app row: a painted icon, a text block, a primary button chosen by the item's
 * state, a quit button for non-leftovers and an optional callout beneath. Two animated values
 * drive it: opacity_ fades a disabled item through a graphics effect, and shown_ shrinks the row's
 * height when it leaves, after which the owner's callback is posted. heightForWidth adds the
 * padding, the top line and the callout block, then scales the sum by shownFraction, while
 * holdHeight can keep the room open. Button clicks go through the request methods, which call the
 * context's actions at once or after a confirmation, whose answer counts only for the latest
 * pending request.
 */
#include "startup/views/StartupAppRow.h"

#include "startup/views/StartupRowTexts.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmo::startup {

using design::Animation;

namespace {
constexpr double kDisabledOpacity = 0.62;
} // namespace

StartupAppRow::StartupAppRow(StartupRowContext& context, StartupItem item, bool showCallout,
                             QWidget* parent)
    : KitWidget(context.kit, parent), context_(&context), item_(std::move(item)),
      text_(new StartupRowText(context.kit, item_, this)),
      opacity_(context.kit.clock, item_.isEnabled ? 1.0 : kDisabledOpacity),
      shown_(context.kit.clock, 1.0) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Text wraps, so the row's height depends on its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    icon_ = item_.appURL ? context.icons.iconFor(*item_.appURL) : QIcon();
    opacity_.setOnChange([this] { opacityChanged(); });
    shown_.setOnChange([this] { shownChanged(); });
    // Applied once here so a disabled item is faded from the start.
    opacityChanged();
    rebuildButtons();
    setShowCallout(showCallout);
}

void StartupAppRow::setItem(StartupItem item) {
    // An equal item changes nothing, so the buttons and caches are kept.
    if (item == item_) {
        return;
    }
    const bool enabledChanged = item.isEnabled != item_.isEnabled;
    const bool appChanged = item.appURL != item_.appURL;
    item_ = std::move(item);
    // Cached top-line heights depend on the text and the buttons, both of which may change below.
    forgetTopLines();
    if (appChanged) {
        // The icon is looked up again only when the app path changes.
        icon_ = item_.appURL ? context_->icons.iconFor(*item_.appURL) : QIcon();
    }
    text_->setItem(item_);
    if (callout_) {
        callout_->setItem(item_);
    }
    rebuildButtons();
    if (enabledChanged) {
        // Only a change of enabled state fades, over 0.18 seconds.
        opacity_.animate(item_.isEnabled ? 1.0 : kDisabledOpacity, Animation::easeInOut(0.18));
    }
    updateGeometry();
    layoutChildren();
    update();
}

void StartupAppRow::opacityChanged() {
    const double o = rowOpacity();
    // At full opacity the effect is removed entirely; one is created only while the row is faded
    // and then reused.
    if (o >= 1.0) {
        if (fade_) {
            setGraphicsEffect(nullptr); // deletes it
            fade_ = nullptr;
        }
        return;
    }
    if (!fade_) {
        fade_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(fade_);
    }
    fade_->setOpacity(o);
}

// ---- leaving

double StartupAppRow::shownFraction() const {
    return std::clamp(shown_.value(), 0.0, 1.0);
}

void StartupAppRow::leave(std::function<void()> gone) {
    // Later calls are ignored, and the first callback is the one kept.
    if (leaving_) {
        return;
    }
    leaving_ = true;
    gone_ = std::move(gone);
    // A leaving row stops taking clicks and focus while it fades.
    setEnabled(false);
    shown_.animate(0, Animation::easeOut(0.22));
}

void StartupAppRow::holdHeight(bool hold) {
    if (hold == holdsHeight_) {
        return;
    }
    holdsHeight_ = hold;
    // Holding records the current height as a floor for heightForWidth.
    heldHeight_ = hold ? height() : 0;
    // Let go, a row that has left closes its room and goes.
    shownChanged();
}

void StartupAppRow::resizeEvent(QResizeEvent*) {
    if (holdsHeight_) {
        // While held, the floor only grows with the row, never shrinks.
        heldHeight_ = std::max(heldHeight_, height());
    }
    layoutChildren();
}

void StartupAppRow::lookChanged() {
    forgetTopLines();
    KitWidget::lookChanged();
}

void StartupAppRow::shownChanged() {
    opacityChanged();
    updateGeometry();
    // The row goes only once it is leaving, fully shrunk, still holds its callback and is not held
    // open.
    if (!leaving_ || shownFraction() > 0 || !gone_ || holdsHeight_) {
        return;
    }
    hide();
    // Not from inside the animation's own callback: the owner deletes the row.
    context_->kit.clock.scheduler().post([self = QPointer(this), gone = std::move(gone_)] {
        if (self) {
            gone();
        }
    });
    // The callback has been moved into the posted task; clearing it makes a later call stop at the
    // check above, so the callback cannot be posted twice.
    gone_ = nullptr;
}

// ---- callout

StartupCalloutView* StartupAppRow::calloutOnScreen() const {
    // The live callout comes first; a folding one stays on screen until it has gone.
    return callout_ ? callout_ : calloutLeaving_.data();
}

void StartupAppRow::setShowCallout(bool show) {
    if (show == (callout_ != nullptr)) {
        return;
    }
    if (show) {
        // An old callout still folding away is dropped at once before the new one appears.
        delete calloutLeaving_.data();
        callout_ = new StartupCalloutView(
            kit(), item_,
            [this] {
                if (context_->actions.setEnabled) {
                    context_->actions.setEnabled(item_, false);
                }
            },
            this);
        callout_->setOnHeightChanged([this] { calloutHeightChanged(); });
        // The fold callback captures this callout, so focus is checked against it even after it is
        // replaced.
        callout_->setOnFold([this, callout = callout_] { keepFocusFrom(callout); });
        callout_->show();
    } else {
        // A callout the user already folded keeps folding; another one folds with the row's
        // change.
        calloutLeaving_ = callout_;
        callout_ = nullptr;
        calloutLeaving_->hideAfterAction(Animation::easeOut(0.22));
    }
    updateGeometry();
    layoutChildren();
}

void StartupAppRow::calloutHeightChanged() {
    // Once the leaving callout has folded completely, its deletion is posted and the pointer
    // cleared, so it is no longer laid out.
    if (calloutLeaving_ && calloutLeaving_->shownFraction() <= 0) {
        // Not from inside the callout's own animation callback.
        context_->kit.clock.scheduler().post([gone = calloutLeaving_] { delete gone.data(); });
        calloutLeaving_ = nullptr;
    }
    updateGeometry();
    layoutChildren();
}

double StartupAppRow::calloutBlockHeight(int width, int* calloutHeight) const {
    StartupCalloutView* c = calloutOnScreen();
    // The callout gets the row width minus both paddings and its indent, at least 1.
    const int cw = std::max(1, static_cast<int>(width - 2 * kPadH - kCalloutIndent));
    const int h = c ? c->heightForWidth(cw) : 0;
    if (calloutHeight) {
        *calloutHeight = h;
    }
    // The gap above the callout scales with its shown fraction, so it closes as the callout folds;
    // no callout, or one of zero height, takes no room.
    return h > 0 ? kCalloutGap * c->shownFraction() + h : 0;
}

// ---- buttons

StartupAppRow::Primary StartupAppRow::primaryKind() const {
    // A leftover always gets Remove, whatever its enabled state.
    if (item_.isLeftover) {
        return Primary::remove;
    }
    return item_.isEnabled ? Primary::disable : Primary::enable;
}

void StartupAppRow::rebuildButtons() {
    const Primary kind = primaryKind();
    // A button may be replaced from inside its own click: it leaves once the click is over.
    const auto retire = [](QWidget* w) {
        if (w) {
            w->hide();
            w->deleteLater();
        }
    };
    // A new primary button is built only when the kind changes; the same kind keeps the same
    // button.
    if (kind != primaryKind_) {
        RowActionButton* const old = primary_;
        switch (kind) {
        case Primary::remove:
            primary_ = new RemoveButton(
                kit(), [this] { requestRemove(); }, this);
            break;
        case Primary::disable:
            primary_ = new DisableButton(
                kit(), disableTooltip(item_), [this] { requestDisable(); }, this);
            break;
        case Primary::enable:
            primary_ = new EnableButton(
                kit(), [this] { requestEnable(); }, this);
            break;
        }
        primaryKind_ = kind;
        primary_->show();
        // Focus moves to the new button before the old one hides.
        keepFocusFrom(old);
        retire(old);
    } else if (kind == Primary::disable) {
        // For the same Disable kind only the tool tip is refreshed.
        static_cast<DisableButton*>(primary_)->setTooltip(disableTooltip(item_));
    }
    if (item_.isLeftover) {
        // Leftovers have no quit button.
        keepFocusFrom(quit_);
        retire(quit_);
        quit_ = nullptr;
    } else if (!quit_) {
        quit_ = new QuitButton(
            kit(), isQuitActive(item_), [this] { requestQuit(); }, this);
        quit_->show();
    } else {
        const bool active = isQuitActive(item_);
        // An inactive quit button stops taking clicks, so focus moves off it first.
        if (!active) {
            keepFocusFrom(quit_);
        }
        quit_->setActive(active);
    }
    // Tab order follows the buttons from leading to trailing.
    if (quit_) {
        setTabOrder(primary_, quit_);
    }
    updateButtonTexts();
    forgetTopLines();
    layoutChildren();
}

void StartupAppRow::keepFocusFrom(const QWidget* leaving) {
    // A focused widget that hides or turns deaf hands the focus to the next focusable one, in
    // another row, and the scroll area scrolls that one into view: under the pointer, where the
    // next click would act on the wrong entry. Asked of the window, not of hasFocus(): in a
    // window Qt does not count active (the settings window opened from the popover) a click
    // still gives the window's focus, and Qt hands that on all the same.
    const QWidget* const focus = window()->focusWidget();
    // Focus moves to the primary button only when the leaving widget holds the window's focus or
    // contains it, and never when the leaving widget is the primary button itself.
    if (leaving && leaving != primary_ && focus &&
        (focus == leaving || leaving->isAncestorOf(focus))) {
        primary_->setFocus(Qt::OtherFocusReason);
    }
}

void StartupAppRow::updateButtonTexts() {
    switch (*primaryKind_) {
    case Primary::remove:
        primary_->setAccessibleTexts(buttonAccessibility(RowAction::remove, item_));
        break;
    case Primary::disable:
        primary_->setAccessibleTexts(buttonAccessibility(RowAction::disable, item_));
        break;
    case Primary::enable:
        primary_->setAccessibleTexts(buttonAccessibility(RowAction::enable, item_));
        break;
    }
    if (quit_) {
        quit_->setAccessibleTexts(buttonAccessibility(RowAction::quit, item_));
    }
}

// ---- requests

void StartupAppRow::ask(RowAction action, std::function<void()> run) {
    const ConfirmationTexts texts = confirmationTexts(action, item_);
    RowConfirmation confirmation{QUuid::createUuid(), texts.title, texts.message, texts.actionLabel,
                                 std::move(run)};
    const QUuid id = confirmation.id;
    // The newer request's id becomes the only one an answer can match.
    pending_ = confirmation; // a newer request replaces one still waiting
    context_->confirmations.present(*this, confirmation, [self = QPointer(this), id](bool yes) {
        // An answer is dropped if the row is gone or a newer request has taken its place.
        if (!self || !self->pending_ || self->pending_->id != id) {
            return; // replaced by a newer request
        }
        // The action is taken out and the pending slot cleared before it runs, so the action may
        // start another request without that one being erased afterwards.
        auto run = std::move(self->pending_->action);
        self->pending_.reset();
        if (yes && run) {
            run();
        }
    });
}

void StartupAppRow::requestRemove() {
    // The handlers and the item are copied into the task, and the row is reached only through a
    // guarded pointer, so the task works even if the row has gone by the time the user confirms.
    auto run = [self = QPointer(this), actions = context_->actions, item = item_] {
        if (self) {
            self->removalAsked_ = true;
        }
        if (actions.remove) {
            actions.remove(item);
        }
    };
    // Only items that ask for it go through confirmation; the others run at once.
    if (item_.requiresConfirmation) {
        ask(RowAction::remove, std::move(run));
    } else {
        run();
    }
}

void StartupAppRow::requestDisable() {
    auto run = [actions = context_->actions, item = item_] {
        if (actions.setEnabled) {
            actions.setEnabled(item, false);
        }
    };
    if (item_.requiresConfirmation) {
        ask(RowAction::disable, std::move(run));
    } else {
        run();
    }
}

void StartupAppRow::requestQuit() {
    auto run = [actions = context_->actions, item = item_] {
        if (actions.quit) {
            actions.quit(item);
        }
    };
    if (item_.requiresConfirmation) {
        ask(RowAction::quit, std::move(run));
    } else {
        run();
    }
}

// Enabling is never confirmed.
void StartupAppRow::requestEnable() {
    if (context_->actions.setEnabled) {
        context_->actions.setEnabled(item_, true);
    }
}

// ---- layout

double StartupAppRow::actionAreaWidth() const {
    // The primary button's width, plus the gap and the quit button's width when there is one.
    double w = primary_->frameSize().width();
    if (quit_) {
        w += kButtonGap + quit_->frameSize().width();
    }
    return w;
}

QRectF StartupAppRow::iconRect() const {
    return {kPadH, kPadV + 1, kIcon, kIcon};
}

double StartupAppRow::topLineHeight(int width) const {
    // Two widths are remembered; a known width returns without measuring the text again.
    for (const auto& known : topLines_) {
        if (known.width == width) {
            return known.height;
        }
    }
    // The text gets what is left after both paddings, the icon, two spacings and the buttons, at
    // least 1.
    const int textW =
        std::max(1, static_cast<int>(width - 2 * kPadH - kIcon - 2 * kSpacing - actionAreaWidth()));
    // The line is at least as tall as the icon plus 1 and the buttons plus 3, matching their
    // offsets below the padding.
    const double h = std::max({1 + kIcon, static_cast<double>(text_->heightForWidth(textW)),
                               3 + RowActionButton::kHeight});
    // The newest measurement goes in front and the previous one moves back, so the oldest is
    // dropped.
    topLines_[1] = topLines_[0];
    topLines_[0] = {width, h};
    return h;
}

int StartupAppRow::heightForWidth(int width) const {
    const double natural = 2 * kPadV + topLineHeight(width) + calloutBlockHeight(width);
    // A leaving row closes its gap as it fades.
    const int shown = static_cast<int>(std::ceil(natural * shownFraction()));
    // A held row never reports less than its held height.
    return holdsHeight_ ? std::max(shown, heldHeight_) : shown;
}

void StartupAppRow::layoutChildren() {
    const double w = width();
    const double actions = actionAreaWidth();
    const double textLeft = kPadH + kIcon + kSpacing;
    const int textW = std::max(1, static_cast<int>(w - textLeft - kSpacing - actions - kPadH));
    text_->setGeometry(static_cast<int>(textLeft), static_cast<int>(kPadV), textW,
                       text_->heightForWidth(textW));

    // The buttons are placed left to right from the start of the action area, each after the
    // previous one and a gap.
    double x = w - kPadH - actions;
    const int buttonsTop = static_cast<int>(kPadV + 3);
    const auto place = [&](RowActionButton* b) {
        const QSizeF f = b->frameSize();
        b->setFrameGeometry(QRect(static_cast<int>(std::round(x)), buttonsTop,
                                  static_cast<int>(std::ceil(f.width())),
                                  static_cast<int>(f.height())));
        x += f.width() + kButtonGap;
    };
    place(primary_);
    if (quit_) {
        place(quit_);
    }

    if (StartupCalloutView* c = calloutOnScreen()) {
        int h = 0;
        const double block = calloutBlockHeight(width(), &h);
        // The callout hangs at the bottom of its block, so as its gap closes it rises toward the
        // top line.
        const double top = kPadV + topLineHeight(width()) + block - h;
        c->setGeometry(static_cast<int>(kPadH + kCalloutIndent), static_cast<int>(std::round(top)),
                       std::max(1, static_cast<int>(w - 2 * kPadH - kCalloutIndent)), h);
    }
}

void StartupAppRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The icon is painted at its own opacity, on top of whatever fade the row's effect applies.
    p.setOpacity(iconOpacity());
    StartupAppIcon::paint(p, kit(), icon_, QString::fromStdString(item_.displayName), iconRect(),
                          logicalDpiY(), devicePixelRatioF());
}

} // namespace velmo::startup
