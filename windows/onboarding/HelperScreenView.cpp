/*
 * Turns the helper screen model's content into widgets and rebuilds them whenever the content's
 * state changes. The constructor builds once, then installs contentChanged as the model's change
 * callback. A change within the same state only updates the primary button's dimming. A new state
 * rebuilds the title, sentence, card and buttons, cross-fading from a snapshot of the old ones
 * when the change is animated and the view is visible. showEvent posts the model's appear once,
 * and a non-spontaneous hide retires the model.
 */
#include "windows/onboarding/HelperScreenView.h"

#include "core/OnboardingFlowState.h"
#include "design/AppMark.h"
#include "runtime/Scheduler.h"
#include "windows/common/OnboardingBackdrop.h"
#include "windows/common/ScreenParts.h"
#include "windows/common/TextBlock.h"
#include "windows/onboarding/OnboardingButtons.h"
#include "windows/onboarding/OnboardingCards.h"
#include "windows/onboarding/PreviewPickerBar.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QPainter>
#include <cmath>

namespace velmo::windows {

using design::Color;
using design::VelmoTheme;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

TopWash mintWash() {
    return {VelmoTheme::mintPale, 0.14, 0.26, 240, 240};
}

// The mark's shadow is mint at 24% alpha with radius 16, cast 4 px down; paintBackdrop passes half
// the radius, 8, as the blur and then shifts the result by the offset.
const design::Shadow kMarkShadow{VelmoTheme::mintPale.at(0.24), 16, {0, 4}};

} // namespace

// sched_ is read from services before model_ takes them by move, which works only because sched_
// is declared before model_ and members start in declaration order.
HelperScreenView::HelperScreenView(design::Kit& kit, const OnboardingTheme& theme,
                                   HelperScreenServices services, QWidget* parent)
    : KitWidget(kit, parent), theme_(theme), sched_(&services.scheduler),
      model_(std::move(services)), shownState_(model_.content().state), content_(new QWidget(this)),
      mark_(new design::AppMark(kit, kMarkSize, content_)), fade_(new CrossFade(kit, this)) {
    setFixedSize(sizeHint());
    content_->setGeometry(rect());
    build();
    // The preview bar is decided only here; it is created after content_ and raised, so it floats
    // above the screen's content.
    if (model_.previewOn()) {
        bar_ = new PreviewPickerBar(kit, model_.preview(), this);
        bar_->placeIn(width(), kBarTop);
        bar_->raise();
    }
    model_.setOnChange([this](bool animated) { contentChanged(animated); });
}

HelperScreenView::~HelperScreenView() = default;

QSize HelperScreenView::sizeHint() const {
    return {static_cast<int>(theme_.windowWidth), static_cast<int>(kHeight)};
}

bool HelperScreenView::fading() const {
    return fade_->running();
}

// Replaces every content widget with new ones made from the model's current content and records
// its state for contentChanged. The card is an ExplainerCard for explainer content, otherwise a
// ProblemCard.
void HelperScreenView::build() {
    const HelperScreenContent& c = model_.content();
    shownState_ = c.state;
    // Gone from view at once, deleted on a later pass: a press may still be unwinding in one.
    for (QWidget* old :
         std::initializer_list<QWidget*>{title_, sentence_, card_, secondary_, primary_}) {
        if (old != nullptr) {
            old->hide();
            old->deleteLater();
        }
    }
    // Only secondary_ is reset, since the new content may have no secondary button; the other four
    // pointers are always assigned again below.
    secondary_ = nullptr;

    design::Kit& k = kit();
    title_ = new ScreenTitle(k, qs(c.title), content_);
    sentence_ =
        new TextBlock(k, qs(c.sentence),
                      {design::FaceSize::geist(13, design::Weight::regular),
                       LookColor{Color::white(0.6), VelmoTheme::inkMuted}, Qt::AlignHCenter, 2},
                      content_);
    // act(action) makes a button callback that hands that action to model_.perform when pressed.
    auto act = [this](HelperAction action) { return [this, action] { model_.perform(action); }; };
    if (const auto* explainer = std::get_if<ExplainerCardContent>(&c.card)) {
        card_ = new ExplainerCard(k, theme_, explainer->rows, explainer->tone,
                                  qs(explainer->status), content_);
    } else {
        const auto& problem = std::get<ProblemCardContent>(c.card);
        std::vector<QString> steps;
        for (const auto& step : problem.steps) {
            steps.push_back(qs(step));
        }
        std::vector<CardButton> buttons;
        for (const auto& b : problem.buttons) {
            buttons.push_back({qs(b.title), act(b.action), qs(b.accessibleHint)});
        }
        card_ =
            new ProblemCard(k, qs(problem.title), std::move(steps), std::move(buttons), content_);
    }
    if (c.secondary) {
        secondary_ =
            new SecondaryButton(k, qs(c.secondary->title), act(c.secondary->action), content_);
        secondary_->setAccessibleHint(qs(c.secondary->accessibleHint));
    }
    primary_ = new PrimaryButton(k, qs(c.primary.title), act(c.primary.action), {}, content_);
    primary_->setDimmed(c.primary.dimmed);
    primary_->setAccessibleTexts(qs(c.primary.accessibleName), qs(c.primary.accessibleHint));
    for (QWidget* w :
         std::initializer_list<QWidget*>{title_, sentence_, card_, secondary_, primary_}) {
        if (w != nullptr) {
            w->show();
        }
    }
    layoutContent();
}

// Stacks the mark, title, sentence and card from the top and centres the first three, then pins
// the button row to the bottom. With the constants the title starts at 28 + 88 + 24 = 140, and the
// sentence is min(width − 64, 380) wide: 380 in a 480 px window, 336 in a 400 px one.
void HelperScreenView::layoutContent() {
    const double w = width();
    double y = kMarkTop;
    mark_->setGeometry(QRectF((w - kMarkSize) / 2, y, kMarkSize, kMarkSize).toAlignedRect());
    y += kMarkSize + kTitleTop;

    const QSize titleSize = title_->sizeHint();
    title_->setGeometry(
        QRectF((w - titleSize.width()) / 2, y, titleSize.width(), titleSize.height())
            .toAlignedRect());
    y += titleSize.height() + kSentenceTop;

    const double sentenceW = std::min(w - 2 * kSentenceInset, kSentenceMaxWidth);
    const double sentenceH = sentence_->heightFor(sentenceW);
    sentence_->setGeometry(QRectF((w - sentenceW) / 2, y, sentenceW, sentenceH).toAlignedRect());
    y += sentenceH + kCardTop;

    const double cardW = w - 2 * kInset;
    card_->setFrameGeometry(QRectF(kInset, y, cardW, card_->frameHeightFor(cardW)).toAlignedRect());

    // The bottom row sits on the window's bottom edge, whatever the card took.
    const QSize primary = primary_->frameSize();
    // The row is as tall as its taller button, and each button is centred in it: the primary
    // against the right inset, the secondary against the left.
    double rowH = primary.height();
    if (secondary_) {
        rowH = std::max(rowH, static_cast<double>(secondary_->frameSize().height()));
    }
    const double rowTop = height() - kBottom - rowH;
    primary_->setFrameGeometry(
        QRect(static_cast<int>(std::round(w - kInset - primary.width())),
              static_cast<int>(std::round(rowTop + (rowH - primary.height()) / 2)), primary.width(),
              primary.height()));
    if (secondary_) {
        const QSize s = secondary_->frameSize();
        secondary_->setFrameGeometry(QRect(
            static_cast<int>(kInset),
            static_cast<int>(std::round(rowTop + (rowH - s.height()) / 2)), s.width(), s.height()));
    }
}

void HelperScreenView::contentChanged(bool animated) {
    const HelperScreenContent& c = model_.content();
    if (c.state == shownState_) {
        // Only the button's dimming follows an install; the rest stands still.
        primary_->setDimmed(c.primary.dimmed);
        return;
    }
    // A fade runs only when the change follows the displayed status and the view is visible;
    // otherwise the rebuild shows at once. The snapshot must be taken before build, while the old
    // widgets still exist.
    const bool fade = animated && isVisible();
    QImage before = fade ? snapshot() : QImage();
    build();
    if (fade) {
        fade_->start(std::move(before), design::Animation::easeInOut(kFadeSeconds));
        // Raised again so the preview bar stays on top of its siblings, including the running
        // fade.
        if (bar_) {
            bar_->raise();
        }
    }
}

// Renders the backdrop and content children into an image sized in device pixels, e.g. 480 × 600
// at a ratio of 2 gives 960 × 1200, with the ratio set so it draws back at view size.
QImage HelperScreenView::snapshot() {
    const double dpr = devicePixelRatioF();
    QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintBackdrop(p);
    content_->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Paints the shared backdrop with the mint wash, then the mark's shadow; with no window icon there
// is nothing to cast it, so only the backdrop is drawn.
void HelperScreenView::paintBackdrop(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    const double dpr = devicePixelRatioF();
    paintOnboardingBackdrop(p, kit(), rect(), theme_, dark, mintWash(), dpr);
    // The mark's soft shadow, cast by the icon's own shape.
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull()) {
        return;
    }
    const QRectF markRect(mark_->geometry());
    const Color tint = kMarkShadow.color;
    const auto blurred = kit().blurs.blurredDrawing(
        {markRect.x(), markRect.y(), kMarkSize, tint.r, tint.g, tint.b, tint.a}, markRect,
        kMarkShadow.radius / 2, dpr, [&](QPainter& q) {
            // The icon is drawn at ceil(88 × ratio) device pixels, e.g. 132 at 1.5; SourceIn then
            // keeps only its alpha, filled with the tint, giving a tinted silhouette.
            const QSize px(static_cast<int>(std::ceil(kMarkSize * dpr)),
                           static_cast<int>(std::ceil(kMarkSize * dpr)));
            QImage shape(px, QImage::Format_ARGB32_Premultiplied);
            shape.fill(Qt::transparent);
            {
                QPainter s(&shape);
                s.drawPixmap(QRect(QPoint(), px), icon.pixmap(px));
                s.setCompositionMode(QPainter::CompositionMode_SourceIn);
                s.fillRect(shape.rect(), tint.toQColor());
            }
            q.drawImage(markRect, shape);
        });
    p.save();
    p.translate(kMarkShadow.offset);
    design::drawBlurred(p, blurred);
    p.restore();
}

void HelperScreenView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBackdrop(p);
}

void HelperScreenView::resizeEvent(QResizeEvent*) {
    content_->setGeometry(rect());
    fade_->setGeometry(rect());
    layoutContent();
    if (bar_) {
        bar_->placeIn(width(), kBarTop);
    }
}

void HelperScreenView::showEvent(QShowEvent*) {
    if (appeared_) {
        return;
    }
    appeared_ = true;
    // On a later pass, once the window is up: a screen replaced before then never appears.
    sched_->post([this, alive = lifetime_.token()] {
        // appear runs only if lifetime_'s token is not cancelled by the time the posted task runs.
        if (!alive.cancelled()) {
            model_.appear();
        }
    });
}

void HelperScreenView::hideEvent(QHideEvent* event) {
    // The window manager hiding the window (another desktop) is no end; closing it or replacing
    // this screen is.
    if (!event->spontaneous()) {
        // Any hide the application itself causes counts, including a plain hide() of this view.
        model_.retire();
    }
}

} // namespace velmo::windows
