#pragma once

#include "design/Kit.h"
#include "startup/StartupItem.h"
#include "startup/views/RowButtons.h"
#include "startup/views/RowConfirmation.h"
#include "startup/views/StartupCalloutView.h"
#include "startup/views/StartupRowContext.h"
#include "startup/views/StartupRowText.h"

#include <QIcon>
#include <QPointer>
#include <array>
#include <optional>

class QGraphicsOpacityEffect;

namespace velmo::startup {

// One startup item in a card: icon, text, the buttons its state offers and, in the heavy-apps
// card, the callout. Updated in place when its item changes, so hover, a pending confirmation
// and a callout the user folded away last as long as the row. Requests go to the context's
// actions, after the user's yes when the item asks for one.
class StartupAppRow final : public design::KitWidget {
public:
    StartupAppRow(StartupRowContext& context, StartupItem item, bool showCallout,
                  QWidget* parent = nullptr);

    const StartupItem& item() const { return item_; }
    void setItem(StartupItem item);
    bool showsCallout() const { return callout_ != nullptr; }
    void setShowCallout(bool show);

    // Hands the removal on; the row then leaves slowly once its card no longer lists it.
    void requestRemove();
    void requestDisable();
    void requestQuit();
    void requestEnable();
    const std::optional<RowConfirmation>& pendingConfirmation() const { return pending_; }

    // Its removal was handed on and the list has not yet answered.
    bool removalAsked() const { return removalAsked_; }
    void forgetRemovalAsk() { removalAsked_ = false; }
    // Fades out while its height closes to nothing (ease-out, 0.22 s), taking no input; then
    // hides and, in a later pass, tells `gone`. The owner deletes it.
    void leave(std::function<void()> gone);
    bool leaving() const { return leaving_; }
    // How much of the row is still there: 1 at rest, 0 once it has left.
    double shownFraction() const;
    // While held, the row never gets shorter: a note folding away or the row's own leaving
    // leaves its room empty, and a row that has left stays, empty and deaf, until let go. So
    // nothing below it moves up under the pointer.
    void holdHeight(bool hold);

    // The children, for the screen's tests.
    StartupRowText& text() const { return *text_; }
    // Remove, Disable or Enable, whichever the state offers.
    RowActionButton& primaryButton() const { return *primary_; }
    // None for a leftover.
    QuitButton* quitButton() const { return quit_; }
    StartupCalloutView* callout() const { return callout_; }
    // The opacity the row is drawn at now (0.62 while its item is disabled, less as it leaves).
    double rowOpacity() const { return opacity_.value() * shownFraction(); }
    double iconOpacity() const { return item_.isLeftover ? 0.55 : 1.0; }
    QRectF iconRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }

    static constexpr double kIcon = 36;
    static constexpr double kPadV = 12;
    static constexpr double kPadH = 14;
    static constexpr double kSpacing = 12;
    static constexpr double kButtonGap = 8;
    static constexpr double kCalloutGap = 8;
    static constexpr double kCalloutIndent = 48;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void lookChanged() override;

private:
    enum class Primary { remove, disable, enable };
    Primary primaryKind() const;
    void rebuildButtons();
    // The focus on `leaving` or inside it moves to this row's own button first, ahead of
    // `leaving` hiding or turning deaf.
    void keepFocusFrom(const QWidget* leaving);
    void updateButtonTexts();
    void layoutChildren();
    double actionAreaWidth() const;
    double topLineHeight(int width) const;
    void ask(RowAction action, std::function<void()> run);
    void opacityChanged();
    void shownChanged();
    void calloutHeightChanged();
    StartupCalloutView* calloutOnScreen() const;
    double calloutBlockHeight(int width, int* calloutHeight = nullptr) const;

    StartupRowContext* context_;
    StartupItem item_;
    QIcon icon_;
    StartupRowText* text_;
    RowActionButton* primary_ = nullptr;
    std::optional<Primary> primaryKind_;
    QuitButton* quit_ = nullptr;
    StartupCalloutView* callout_ = nullptr;
    // A callout folding away after its row stopped offering it.
    QPointer<StartupCalloutView> calloutLeaving_;
    std::optional<RowConfirmation> pending_;
    design::AnimatedValue opacity_;
    QGraphicsOpacityEffect* fade_ = nullptr;
    bool removalAsked_ = false;
    bool leaving_ = false;
    design::AnimatedValue shown_;
    std::function<void()> gone_;
    bool holdsHeight_ = false;
    int heldHeight_ = 0;
    // The top line's height at the two widths last asked (a layout asks at the row's width and
    // at its size hint's): laying out the texts is what a list's layout pass spends its time
    // on, and it asks every row again on every change.
    struct TopLine {
        int width = -1;
        double height = 0;
    };
    mutable std::array<TopLine, 2> topLines_{};
    void forgetTopLines() { topLines_ = {}; }
};

} // namespace velmo::startup
