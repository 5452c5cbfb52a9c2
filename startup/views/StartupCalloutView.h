#pragma once

#include "design/Kit.h"
#include "startup/StartupItem.h"
#include "startup/views/CalloutButton.h"
#include "startup/views/Paragraph.h"

#include <functional>

class QGraphicsOpacityEffect;

namespace velmo::startup {

// The tinted note under a heavy app's row: why it stands out, that pausing is safe, and "Pause
// it" / "Keep it on". Either button folds the note away for as long as this view lives; a new
// view for the item shows it again. Pausing itself is the owner's: `onPause` hears the press.
class StartupCalloutView final : public design::KitWidget {
public:
    StartupCalloutView(design::Kit& kit, StartupItem item, std::function<void()> onPause,
                       QWidget* parent = nullptr);

    void setItem(StartupItem item);
    const StartupItem& item() const { return item_; }
    // Heard on every change of the height the view asks for (while it folds away).
    void setOnHeightChanged(std::function<void()> fn) { onHeightChanged_ = std::move(fn); }
    // Heard as the note starts folding away, its buttons still on screen: a focus left on one
    // would, as it hides, move on to the next focusable widget, which the page scrolls to.
    void setOnFold(std::function<void()> fn) { onFold_ = std::move(fn); }

    bool hiddenAfterAction() const { return hiddenAfterAction_; }
    // Folds the note away (as either button does).
    void hideAfterAction(const design::Animation& animation);
    // How much of the note is still shown: 1 at rest, 0 once folded away.
    double shownFraction() const;

    CalloutButton& pauseButton() const { return *pause_; }
    CalloutButton& keepButton() const { return *keep_; }
    const ParagraphView& text() const { return *text_; }

    // The full height at a width, and the height it takes now (none once folded away).
    int naturalHeight(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static constexpr double kPad = 10;
    static constexpr double kBadge = 18;
    static constexpr double kGap = 10;
    static constexpr double kRadius = 10;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void lookChanged() override;

private:
    std::vector<RunStyle> runs() const;
    double columnWidth(double width) const;
    void layoutChildren();
    void shownChanged();

    StartupItem item_;
    std::function<void()> onPause_;
    std::function<void()> onHeightChanged_;
    std::function<void()> onFold_;
    bool hiddenAfterAction_ = false;
    design::AnimatedValue shown_;
    ParagraphView* text_;
    CalloutButton* pause_;
    CalloutButton* keep_;
    QGraphicsOpacityEffect* fade_ = nullptr;
};

} // namespace velmo::startup
