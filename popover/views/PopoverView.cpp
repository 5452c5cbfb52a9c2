/*
 * Builds the popover's content widgets, lays them out, and keeps them in step with PopoverModel.
 * The constructor creates the children in stacking order and wires their actions to the model. It
 * then sets up a presence fade for the whole content and an Entrance for each optional row, and
 * subscribes to the model so every change runs sync(). sync() pushes colours, ring values, the
 * headline and the optional rows into the children, then runs syncPhase() for the fade and
 * layoutPieces() for geometry. Each Entrance also calls layoutPieces() as it moves, so the rows
 * beneath ease. Return or Enter while a quit is being confirmed quits the confirmed app.
 */
#include "popover/views/PopoverView.h"

#include "design/AuroraField.h"
#include "design/GlassBackground.h"
#include "design/PresenceFade.h"
#include "popover/PopoverModel.h"
#include "popover/views/ApproveLink.h"
#include "popover/views/CarvedGlassFrame.h"
#include "popover/views/CogButton.h"
#include "popover/views/CulpritPlate.h"
#include "popover/views/CulpritSentence.h"
#include "popover/views/Entrance.h"
#include "popover/views/InlineButtons.h"
#include "popover/views/LetterpressWordmark.h"
#include "popover/views/LighterCaption.h"
#include "popover/views/PolishRing.h"
#include "popover/views/PopoverHalo.h"
#include "popover/views/PopoverHeadline.h"
#include "popover/views/QuitQuestion.h"

#include <QKeyEvent>
#include <algorithm>
#include <cmath>

namespace velmo::popover {

using design::Animation;
using design::Color;

namespace {

// Insets and spacing inside the confirmation row, and the rounding and inset of the carved frame.
constexpr int kQuestionInset = 10;
constexpr int kSentenceInset = 12;
constexpr int kQuestionSpacing = 8;
constexpr double kFrameRadius = 14;
constexpr double kFrameInset = 4;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Decoration that takes no clicks and stays out of accessibility.
void makeDecoration(QWidget* w) {
    // Only mouse transparency is set here.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace

PopoverView::PopoverView(design::Kit& kit, PopoverModel& model, bool compositorRunning,
                         QWidget* parent)
    : KitWidget(kit, parent), model_(&model), compositorRunning_(compositorRunning) {
    // Back to front: creation order is stacking order.
    glass_ = new design::GlassBackground(kit, design::GlassBackground::Material::popover,
                                         design::GlassBackground::BlendingMode::behindWindow,
                                         compositorRunning, this);
    halo_ = new PopoverHalo(kit, this);
    aurora_ = new design::AuroraField(kit, this);
    makeDecoration(aurora_);
    wordmark_ = new LetterpressWordmark(kit, this);
    cog_ = new CogButton(
        kit, [this] { model_->openSettings(); }, this);
    cog_->setAccessibleTexts(QString::fromUtf8(PopoverModel::kSettingsAccessibilityLabel),
                             QString::fromUtf8(PopoverModel::kSettingsAccessibilityHint));
    ring_ = new PolishRing(
        kit, [this] { model_->tapRing(); }, this);
    // The ring's hover flag reaches the model, which may change the headline and ring look in
    // return.
    ring_->setOnHoverChanged([this](bool inside) { model_->setHovered(inside); });
    headline_ = new PopoverHeadline(kit, this);
    lighter_ = new LighterCaption(kit, this);
    approve_ = new ApproveLink(
        kit, [this] { model_->approveHelper(); }, this);
    plate_ = new CulpritPlate(kit, this);
    // The sentence and the confirmation row are children of the plate, so their geometry is
    // relative to it and they hide along with it.
    sentence_ = new CulpritSentence(
        kit,
        [this](const CulpritName& name) {
            model_->confirmQuit({name.name.toStdString(), name.desktopId.toStdString()});
        },
        plate_);
    confirm_ = new ConfirmRow(kit, plate_);
    question_ = new QuitQuestion(kit, confirm_);
    confirm_->setQuestion(question_);
    cancel_ = new InlineQuietButton(
        kit, QStringLiteral("Cancel"), [this] { model_->cancelQuitConfirmation(); }, confirm_);
    quit_ = new InlineProminentButton(
        kit, QStringLiteral("Quit"), [this] { model_->quitConfirmedApp(); }, confirm_);
    // Created last so it stacks above every piece; mouse transparency lets clicks pass through to
    // what lies under it.
    frame_ = new CarvedGlassFrame(kit, kFrameRadius, kFrameInset, this);
    makeDecoration(frame_);
    // Strong focus lets the view receive the Return and Enter keys handled in keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);

    // Without a compositor the content starts fully present. With one, it is present only if the
    // model already says visible.
    const bool visible = model_->state().presentationPhase() == PresentationPhase::visible;
    contentFade_ =
        std::make_unique<design::PresenceFade>(kit.clock, *this, visible || !compositorRunning);
    const auto relayout = [this] { layoutPieces(); };
    using Edge = Entrance::Edge;
    // Every row starts hidden, and each step of its entrance reruns the layout.
    lighterEntrance_ = std::make_unique<Entrance>(kit.clock, *lighter_, Edge::top, false, relayout);
    approveEntrance_ = std::make_unique<Entrance>(kit.clock, *approve_, Edge::top, false, relayout);
    rowEntrance_ = std::make_unique<Entrance>(kit.clock, *plate_, Edge::top, false, relayout);
    sentenceEntrance_ =
        std::make_unique<Entrance>(kit.clock, *sentence_, Edge::top, false, relayout);
    confirmEntrance_ =
        std::make_unique<Entrance>(kit.clock, *confirm_, Edge::bottom, false, relayout);

    // The measure returns the extra height a text needs over the one-line minimum. A one-line text
    // gives 0 and a two-line text gives one line spacing.
    measure_ = model_->measureHeadline([this](const std::string& text) {
        return headline_->textHeight(qs(text), kHeadlineWidth) -
               headline_->textHeight(QString(), kHeadlineWidth);
    });
    const auto size = model_->preferredPopoverSize();
    // The width is fixed and the height comes from the model.
    resize(kWidth, static_cast<int>(size.height));
    // The subscription is kept in watch_. The direct sync() call sets the initial state without
    // waiting for a model change.
    watch_ = model_->observe([this] { sync(); });
    sync();
}

PopoverView::~PopoverView() = default;

void PopoverView::setCompositorRunning(bool running) {
    compositorRunning_ = running;
    glass_->setCompositorRunning(running);
    const bool visible = model_->state().presentationPhase() == PresentationPhase::visible;
    // A jump, not an animation, because a change of compositor should not play a fade.
    contentFade_->jumpTo(visible || !running ? 1 : 0);
}

QWidget& PopoverView::culpritRow() const {
    return *plate_;
}
QWidget& PopoverView::headlineView() const {
    return *headline_;
}
QWidget& PopoverView::haloView() const {
    return *halo_;
}
QWidget& PopoverView::lighterView() const {
    return *lighter_;
}
QString PopoverView::headline() const {
    return headline_->text();
}
bool PopoverView::showsConfirmation() const {
    // Both the row and the question inside it must be present.
    return confirmEntrance_->shown() && rowEntrance_->shown();
}

double PopoverView::contentOpacity() const {
    return contentFade_->presence();
}

// Removing the bleed from the ring widget's geometry leaves the face's square in view coordinates.
QRect PopoverView::ringFrame() const {
    return ring_->geometry().marginsRemoved(ring_->bleed());
}

std::size_t PopoverView::paintCount() const {
    // The halo lies under every piece, so it paints in every pass, whatever asked for it.
    return halo_->paintCount();
}

QSize PopoverView::sizeHint() const {
    return {kWidth, static_cast<int>(model_->preferredPopoverSize().height)};
}

// Without a compositor the content stays at full presence, because no fade would be shown.
void PopoverView::showEvent(QShowEvent*) {
    // Each showing starts from the folded look, however the last one ended.
    if (compositorRunning_) {
        contentFade_->jumpTo(0);
    }
    model_->appear();
}

void PopoverView::resizeEvent(QResizeEvent*) {
    layoutPieces();
}

void PopoverView::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The key is accepted so nothing above the view handles it again; any other key goes to the
    // base class.
    if (enter && model_->state().confirmingQuit()) {
        model_->quitConfirmedApp();
        e->accept();
        return;
    }
    KitWidget::keyPressEvent(e);
}

void PopoverView::sync() {
    const PopoverModel& m = *model_;
    const PopoverState& s = m.state();

    // One palette colours the halo, the aurora and the frame, so they always agree.
    const Color palette = m.auroraPalette();
    halo_->setLook(palette, m.haloOpacity());
    aurora_->setStateColor(palette);
    aurora_->setCalmIntensity(m.calmIntensity());
    aurora_->setClearTrigger(s.auroraClearTrigger());
    frame_->setStateColor(palette);

    // The ring's setters ignore equal values, so calling them on every model change costs little.
    ring_->setProgress(s.animatedProgress().value());
    ring_->setRingState(s.animatedState());
    ring_->setFullPolishAvailable(m.isFullPolishAvailable());
    ring_->setCelebrationScale(s.celebrationScale().value());
    ring_->setTexts({qs(m.ringToolTip()), qs(m.ringAccessibilityLabel()),
                     qs(m.ringAccessibilityHint()), qs(m.ringAccessibilityValue())});

    headline_->setText(qs(m.headline()));

    // The outcome's rows come and go as the outcome does: with its animation, or at once (and at
    // once while the popover is closed, so nothing moves unseen).
    const auto outcomeAnimation = isVisible() ? s.outcomeAnimation() : std::nullopt;
    const auto lighter = m.lighterLabel();
    // Texts change only while a label exists, so a label that is leaving keeps its last words as
    // it fades.
    if (lighter) {
        lighter_->setTexts(qs(*lighter), qs(m.lighterAccessibilityLabel().value_or("")));
    }
    lighterEntrance_->present(lighter.has_value(), outcomeAnimation);
    const bool link = m.showsHelperSettingsLink();
    if (link) {
        approve_->setPlainToolTip(qs(m.approveHelperToolTip()));
    }
    approveEntrance_->present(link, outcomeAnimation);

    syncCulpritRow();
    syncPhase();
    layoutPieces();
}

void PopoverView::syncPhase() {
    const PresentationPhase phase = model_->state().presentationPhase();
    if (phase_ == phase) {
        return;
    }
    // The first sync has no earlier phase to animate from, so it jumps.
    const bool first = !phase_.has_value();
    phase_ = phase;
    const double to = phase == PresentationPhase::visible ? 1 : 0;
    // Without a compositor the content is always fully present, whatever the phase.
    if (!compositorRunning_) {
        contentFade_->jumpTo(1);
    } else if (first) {
        contentFade_->jumpTo(to);
    } else {
        contentFade_->animateTo(to, PopoverModel::phaseChange(phase));
    }
}

void PopoverView::syncCulpritRow() {
    const PopoverModel& m = *model_;
    const PopoverState& s = m.state();
    const auto& confirming = s.confirmingQuit();
    const std::optional<std::string> asking =
        confirming ? std::optional(confirming->name) : std::nullopt;
    const auto data = m.culpritData();
    CulpritNames names;
    if (data) {
        for (const CulpritApp& app : data->apps) {
            names.names.push_back({qs(app.name), qs(app.desktopId)});
        }
        names.verb = qs(data->verb);
    }
    // The first look is drawn as it is. After that the row fades in and out with the names' ease
    // (or the question's spring), and inside a row already there the sentence and the question
    // swap with the row's spring, sliding to and from their edges. A row coming in brings its
    // content as it is; a row going out takes it along unchanged.
    const bool askingChanged = confirming_.has_value() && *confirming_ != asking;
    const bool namesChanged = names_.has_value() && *names_ != names;
    confirming_ = asking;
    names_ = names;
    // When both changed, the question's animation wins over the names' ease.
    std::optional<Animation> rowAnimation;
    if (askingChanged) {
        rowAnimation = PopoverModel::culpritRowQuestionChange();
    } else if (namesChanged) {
        rowAnimation = PopoverModel::culpritNamesChange();
    }
    const bool row = m.showsCulpritRow();
    const bool rowWasShown = rowEntrance_->shown();
    // While the view is hidden the row appears or goes at once.
    rowEntrance_->present(row, isVisible() ? rowAnimation : std::nullopt);
    // A row on its way out returns here before its children are touched, so it leaves with its
    // content unchanged.
    if (!row) {
        return;
    }
    std::optional<Animation> swap;
    // Only a row already on screen swaps its content with motion; a row just coming in brings its
    // content as it is.
    if (rowWasShown && askingChanged && isVisible()) {
        swap = PopoverModel::culpritRowQuestionChange();
    }
    if (confirming) {
        question_->setName(qs(confirming->name));
    }
    confirmEntrance_->present(confirming.has_value(), swap);
    // Names are set only when they differ, which avoids relaying out the sentence on every sync.
    if (data && names != sentence_->names()) {
        sentence_->setNames(names);
    }
    // The sentence shows only when there are names and no quit question is being asked.
    sentenceEntrance_->present(!confirming && data.has_value(), swap);
}

void PopoverView::layoutPieces() {
    const int w = width();
    // The glass, halo and frame cover the whole view.
    glass_->setGeometry(rect());
    halo_->setGeometry(rect());
    frame_->setGeometry(rect());

    // Header: wordmark on the left, cog on the right, centred on one line.
    const QSize mark = wordmark_->frameSize();
    // The header is as tall as the taller of the wordmark and the cog, and both are centred on its
    // middle.
    const int headerHeight = std::max(mark.height(), CogButton::kSide);
    const int headerMid = kHeaderTop + headerHeight / 2;
    wordmark_->setFrameGeometry(
        QRect(kHeaderSide, headerMid - mark.height() / 2, mark.width(), mark.height()));
    cog_->setFrameGeometry(QRect(w - kHeaderSide - CogButton::kSide,
                                 headerMid - CogButton::kSide / 2, CogButton::kSide,
                                 CogButton::kSide));
    int y = kHeaderTop + headerHeight + kHeaderBottom;

    // Ring area, the aurora behind the ring spilling beyond it.
    y += kRingAreaTop;
    const QRect ringArea((w - kRingAreaWidth) / 2, y, kRingAreaWidth, kRingAreaHeight);
    const QSize auroraSize = aurora_->sizeHint();
    // The aurora keeps its own size, centred on the ring area, and may spill past the view's
    // edges.
    aurora_->setGeometry(QRect(QPoint(0, 0), auroraSize)
                             .translated(ringArea.center() -
                                         QPoint(auroraSize.width() / 2, auroraSize.height() / 2)));
    const int side = static_cast<int>(ringface::kDiameter);
    ring_->setFrameGeometry(QRect(ringArea.center().x() - side / 2 + 1,
                                  ringArea.center().y() - side / 2 + 1, side, side));
    y += kRingAreaHeight + kHeadlineGap;

    // The headline's height follows its current line count, so everything below moves when it
    // wraps.
    const int headlineHeight = headline_->textHeight(kHeadlineWidth);
    headline_->setGeometry((w - kHeadlineWidth) / 2, y, kHeadlineWidth, headlineHeight);
    y += headlineHeight;

    // A row that comes or goes takes its room in step with its fade, so the rows beneath ease.
    const auto room = [](const Entrance& e, int gap, int height) {
        // For example, a gap of 6 and a height of 14 at presence 0.5 take lround(20 × 0.5) = 10
        // points.
        return static_cast<int>(std::lround((gap + height) * e.presence()));
    };
    // A hidden row takes no room and is not placed.
    if (!lighter_->isHidden()) {
        const int h = lighter_->textHeight();
        // The entrance offset slides the label from its edge as it comes and goes.
        lighter_->setGeometry(0, y + kLighterGap + lighterEntrance_->offset(h), w, h);
        y += room(*lighterEntrance_, kLighterGap, h);
    }
    if (!approve_->isHidden()) {
        const QSize link = approve_->frameSize();
        approve_->setFrameGeometry(QRect((w - link.width()) / 2,
                                         y + kLinkGap + approveEntrance_->offset(link.height()),
                                         link.width(), link.height()));
        y += room(*approveEntrance_, kLinkGap, link.height());
    }
    if (!plate_->isHidden()) {
        const int rowWidth = w - 2 * kCulpritRowInset;
        plate_->setGeometry(kCulpritRowInset, y + kCulpritGap, rowWidth, kCulpritRowHeight);

        const QMargins b = sentence_->bleed();
        const int sentenceWidth = rowWidth - 2 * kSentenceInset;
        // heightForWidth counts the sentence's bleed, so the bleed is added to the width and the
        // vertical bleed taken back off the result.
        const int sentenceHeight =
            sentence_->heightForWidth(sentenceWidth + b.left() + b.right()) - b.top() - b.bottom();
        // Centred vertically in the row, plus the entrance's slide.
        sentence_->setFrameGeometry(QRect(kSentenceInset,
                                          (kCulpritRowHeight - sentenceHeight) / 2 +
                                              sentenceEntrance_->offset(kCulpritRowHeight),
                                          sentenceWidth, sentenceHeight));

        // The confirmation row slides as a whole from the bottom edge.
        confirm_->setGeometry(0, confirmEntrance_->offset(kCulpritRowHeight), rowWidth,
                              kCulpritRowHeight);
        const QSize quit = quit_->frameSize();
        const QSize cancel = cancel_->frameSize();
        // The buttons are laid out from the right: Quit at the edge, Cancel to its left.
        int x = rowWidth - kQuestionInset - quit.width();
        quit_->setFrameGeometry(
            QRect(x, (kCulpritRowHeight - quit.height()) / 2, quit.width(), quit.height()));
        x -= kQuestionSpacing + cancel.width();
        cancel_->setFrameGeometry(
            QRect(x, (kCulpritRowHeight - cancel.height()) / 2, cancel.width(), cancel.height()));
        // The question takes the room that is left, never less than 0.
        const int questionWidth = std::max(0, x - kQuestionSpacing - kQuestionInset);
        question_->setGeometry(kQuestionInset, 0, questionWidth, kCulpritRowHeight);
    }
}

} // namespace velmo::popover
