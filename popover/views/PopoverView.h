#pragma once

#include "design/Kit.h"
#include "popover/PopoverState.h"
#include "popover/views/CulpritNames.h"
#include "runtime/Subscription.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>

namespace velmo::design {
class AuroraField;
class GlassBackground;
class PresenceFade;
} // namespace velmo::design

namespace velmo::popover {

class AppNameChip;
class CarvedGlassFrame;
class CogButton;
class ConfirmRow;
class CulpritPlate;
class CulpritSentence;
class Entrance;
class InlineButton;
class LetterpressWordmark;
class LighterCaption;
class PolishRing;
class PopoverHalo;
class PopoverHeadline;
class PopoverModel;
class QuitQuestion;

// The popover's content, top to bottom: the glass backdrop and the halo in the state colour, the
// header (wordmark and cog), the ring over its aurora, the headline, the "% LIGHTER" label, the
// approval link, and the culprit row (the sentence naming the heaviest apps, or the question
// whether to quit one); the carved glass frame lies over everything. It reads only its model and
// calls only the model's actions; whatever the model reports changed is pushed to the pieces,
// each of which repaints only when what it draws moves. Laid out from the top, so a height
// change of the window (which the shell eases) only moves the flexible space at the bottom.
//
// The content fades in on each showing and out as the popover rolls up, where a compositor can
// show what lies behind it; an opaque window keeps its content, as fading it could only bare
// the window's empty surface. Rows under the headline come and go by fading while sliding in
// from their top edge (the quit question from the bottom of its row), the rows beneath them
// easing to their new places.
class PopoverView final : public design::KitWidget {
public:
    // Points from the top of the content.
    static constexpr int kWidth = 270;
    static constexpr int kHeaderTop = 14;
    static constexpr int kHeaderSide = 16;
    static constexpr int kHeaderBottom = 4;
    static constexpr int kRingAreaTop = 6;
    static constexpr int kRingAreaWidth = 260;
    static constexpr int kRingAreaHeight = 128;
    static constexpr int kHeadlineGap = 18;
    static constexpr int kHeadlineWidth = 234;
    static constexpr int kLighterGap = 6;
    static constexpr int kLinkGap = 8;
    static constexpr int kCulpritGap = 14;
    static constexpr int kCulpritRowHeight = 46;
    static constexpr int kCulpritRowInset = 18;

    PopoverView(design::Kit& kit, PopoverModel& model, bool compositorRunning,
                QWidget* parent = nullptr);
    ~PopoverView() override;

    // The popover host's word on the compositor, at each show.
    void setCompositorRunning(bool running);

    // The pieces, for the host and for tests.
    design::GlassBackground& glass() const { return *glass_; }
    PolishRing& ring() const { return *ring_; }
    CogButton& cog() const { return *cog_; }
    design::AuroraField& aurora() const { return *aurora_; }
    CulpritSentence& sentence() const { return *sentence_; }
    InlineButton& cancelButton() const { return *cancel_; }
    InlineButton& quitButton() const { return *quit_; }
    InlineButton& approveLink() const { return *approve_; }
    // The row under the ring and what it holds: each fades while it comes or goes.
    QWidget& culpritRow() const;
    QWidget& headlineView() const;
    QWidget& lighterView() const;
    QWidget& haloView() const;
    QString headline() const;
    // The question shows or is coming in (not while it leaves).
    bool showsConfirmation() const;
    // How much of the content shows through the fade, 0...1.
    double contentOpacity() const;
    // Where the ring's 96-point frame sits in the view.
    QRect ringFrame() const;
    // How many paint passes the view went through.
    std::size_t paintCount() const;

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Pane; }

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void sync();
    void syncPhase();
    void syncCulpritRow();
    void layoutPieces();

    PopoverModel* model_;
    design::GlassBackground* glass_;
    PopoverHalo* halo_;
    design::AuroraField* aurora_;
    LetterpressWordmark* wordmark_;
    CogButton* cog_;
    PolishRing* ring_;
    PopoverHeadline* headline_;
    LighterCaption* lighter_;
    InlineButton* approve_;
    CulpritPlate* plate_;
    CulpritSentence* sentence_;
    ConfirmRow* confirm_;
    QuitQuestion* question_;
    InlineButton* cancel_;
    InlineButton* quit_;
    CarvedGlassFrame* frame_;
    bool compositorRunning_;
    std::unique_ptr<design::PresenceFade> contentFade_;
    std::unique_ptr<Entrance> lighterEntrance_;
    std::unique_ptr<Entrance> approveEntrance_;
    std::unique_ptr<Entrance> rowEntrance_;
    std::unique_ptr<Entrance> sentenceEntrance_;
    std::unique_ptr<Entrance> confirmEntrance_;
    std::optional<PresentationPhase> phase_;
    std::optional<std::optional<std::string>> confirming_;
    std::optional<CulpritNames> names_;
    runtime::Subscription watch_;
    runtime::Subscription measure_;
};

} // namespace velmo::popover
