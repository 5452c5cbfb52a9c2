#pragma once

#include "design/Kit.h"
#include "runtime/Subscription.h"

#include <QString>
#include <optional>
#include <string>

namespace velmo::design {
class AuroraField;
class GlassBackground;
} // namespace velmo::design

namespace velmo::popover {

class AppNameChip;
class CarvedGlassFrame;
class CogButton;
class CulpritSentence;
class InlineButton;
class LetterpressWordmark;
class PolishRing;
class PopoverModel;

// The popover's content, top to bottom: the glass backdrop and the halo in the state colour, the
// header (wordmark and cog), the ring over its aurora, the headline, the "% LIGHTER" label, the
// approval link, and the culprit row (the sentence naming the heaviest apps, or the question
// whether to quit one); the carved glass frame lies over everything. It reads only its model and
// calls only the model's actions; whatever the model reports changed is pushed to the pieces,
// each of which repaints only when what it draws moves. Laid out from the top, so a height
// change of the window only moves the flexible space at the bottom.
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
    QWidget& culpritRow() const;
    QWidget& headlineView() const;
    QString headline() const;
    bool showsConfirmation() const;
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
    class Halo;
    class Headline;
    class Caption;
    class Plate;
    class Question;

    void sync();
    void layoutPieces();

    PopoverModel* model_;
    design::GlassBackground* glass_;
    Halo* halo_;
    design::AuroraField* aurora_;
    LetterpressWordmark* wordmark_;
    CogButton* cog_;
    PolishRing* ring_;
    Headline* headline_;
    Caption* lighter_;
    InlineButton* approve_;
    Plate* plate_;
    CulpritSentence* sentence_;
    Question* question_;
    InlineButton* cancel_;
    InlineButton* quit_;
    CarvedGlassFrame* frame_;
    runtime::Subscription watch_;
};

} // namespace velmo::popover
