#pragma once

#include "design/Kit.h"
#include "design/PressBehaviour.h"
#include "platform/Announcer.h"
#include "startup/HelperToastTimer.h"
#include "startup/StartupItemService.h"
#include "startup/UndoCountdown.h"
#include "startup/views/CountdownRing.h"

#include <QString>
#include <functional>
#include <string>

class QHBoxLayout;

namespace velmo::startup {

class ParagraphView;

// The toasts' one button: a white label on a faint white capsule.
class ToastActionButton final : public design::KitWidget {
public:
    ToastActionButton(design::Kit& kit, QString label, QString accessibilityLabel, QString hint,
                      std::function<void()> action, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    bool pressed() const { return press_.pressed(); }

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override { return accessibilityLabel_; }
    QString accessibleHint() const override { return hint_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont labelFont() const;

    QString label_;
    QString accessibilityLabel_;
    QString hint_;
    design::PressBehaviour press_;
};

// What the toast says: a muted lead-in (none when the name comes first), then the item's name
// in white and any muted words after it, read as one text with its own label, and an accessible
// description when there is more to tell.
class ToastMessage final : public design::KitWidget {
public:
    ToastMessage(design::Kit& kit, const QString& lead, double leadOpacity, const QString& name,
                 QString accessibilityLabel, QWidget* parent = nullptr, QString description = {},
                 const QString& trail = {});

    QString text() const;
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return label_; }
    QString accessibleHint() const override { return description_; }
    bool accessibleChildrenHidden() const override { return true; }

private:
    ParagraphView* lead_;
    ParagraphView* name_;
    QString label_;
    QString description_;
};

// The dark capsule both toasts sit on, with its two shadows in the bleed around it. Laid out as
// one row: symbol, message, then whatever the toast adds.
class StartupToastFrame : public design::KitWidget {
public:
    static design::Color fill() { return design::Color::srgb(0.16, 0.12, 0.08); }
    static constexpr int kSpacing = 14;

    QMargins bleed() const override { return {14, 10, 14, 18}; }
    const std::string& symbol() const { return symbol_; }
    ToastMessage& message() const { return *message_; }
    bool hasButton() const { return button_ != nullptr; }
    ToastActionButton& button() const { return *button_; }

protected:
    StartupToastFrame(design::Kit& kit, std::string symbol, design::Color symbolColor,
                      QWidget* parent);
    void setMessage(ToastMessage* message);
    void addWidget(QWidget* w);
    void setButton(ToastActionButton* button);
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    design::Color symbolColor_;
    QHBoxLayout* row_;
    ToastMessage* message_ = nullptr;
    ToastActionButton* button_ = nullptr;
};

// The six-second undo after a pause or a removal. Its countdown runs while the toast is on
// screen (a tab switch or a closed window stops it, a minimise does not) and restarts from the
// start when it shows again; at its end a removal is committed and the pending undo cleared.
class UndoToastView final : public StartupToastFrame {
public:
    using UndoAction = StartupItemService::UndoAction;

    UndoToastView(design::Kit& kit, runtime::Scheduler& scheduler, StartupItemService& service,
                  platform::Announcer& announcer, UndoAction action, QWidget* parent = nullptr);
    ~UndoToastView() override;

    const UndoAction& action() const { return action_; }
    CountdownRing& ring() const { return *ring_; }
    const UndoCountdown& countdown() const { return countdown_; }
    // Presses Undo.
    void undo();

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    StartupItemService* service_;
    UndoAction action_;
    UndoCountdown countdown_;
    CountdownRing* ring_;
    runtime::Subscription elapsedSub_;
};

// Says that a change needed Velmo's helper and did not get it, with the one remedy: reinstall
// the helper, or approve it; or that a change was refused (by the helper or the disk), which no
// remedy here changes: no button, and the reason as the message's accessible description. Goes
// by itself seven seconds after it showed; pressing the remedy leaves it in place.
class HelperUnavailableToast final : public StartupToastFrame {
public:
    using HelperUnavailable = StartupItemService::HelperUnavailable;

    HelperUnavailableToast(design::Kit& kit, runtime::Scheduler& scheduler,
                           StartupItemService& service, platform::Announcer& announcer,
                           HelperUnavailable state, QWidget* parent = nullptr);
    ~HelperUnavailableToast() override;

    const HelperUnavailable& state() const { return state_; }
    const HelperToastTimer& timer() const { return timer_; }

    // The texts by reason (and by whether an undo failed), in this platform's words; names stay
    // as they are.
    static QString leadText(const HelperUnavailable& state);
    static QString buttonText(HelperUnavailable::Reason reason);
    static QString buttonAccessibilityLabel(HelperUnavailable::Reason reason);
    static QString buttonHint(const HelperUnavailable& state);
    static std::string symbolFor(HelperUnavailable::Reason reason);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    HelperUnavailable state_;
    HelperToastTimer timer_;
};

} // namespace velmo::startup
