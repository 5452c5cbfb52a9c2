/*
 * Lays out and paints the last onboarding screen: a centred title, a wrapped sentence and a
 * bottom-right button over the onboarding backdrop, with a glowing green badge whose checkmark
 * pops in. The pop is an animated value that starts at 0; the first show posts a task that springs
 * it to 1, and each change repaints only the badge's square. The button and the window's default
 * action both call startUsingVelmo, which hands the confirmation to the flow state.
 */
#include "windows/onboarding/OnboardingDoneView.h"

#include "core/OnboardingFlowState.h"
#include "core/PlatformWords.h"
#include "runtime/Scheduler.h"
#include "windows/common/OnboardingBackdrop.h"
#include "windows/common/OnboardingDrawing.h"
#include "windows/common/ScreenParts.h"
#include "windows/common/TextBlock.h"
#include "windows/onboarding/OnboardingButtons.h"

#include <QPainter>
#include <cmath>

namespace velmo::windows {

using design::Color;
using design::VelmoTheme;

namespace {

TopWash greenHalo() {
    return {VelmoTheme::green, 0.16, 0.22, 220, 220};
}

} // namespace

OnboardingDoneView::OnboardingDoneView(design::Kit& kit, const OnboardingTheme& theme,
                                       runtime::Scheduler& scheduler,
                                       core::OnboardingFlowState& flow, QWidget* parent)
    : KitWidget(kit, parent), theme_(theme), sched_(scheduler), flow_(flow),
      title_(new ScreenTitle(kit, QStringLiteral("You're all set"), this)),
      sentence_(
          new TextBlock(kit, QString::fromStdString(sentenceText()),
                        {design::FaceSize::geist(13, design::Weight::regular),
                         LookColor{Color::white(0.6), VelmoTheme::inkMuted}, Qt::AlignHCenter, 2},
                        this)),
      button_(new PrimaryButton(
          kit, QStringLiteral("Start using Velmo"), [this] { startUsingVelmo(); }, {22, 9}, this)),
      pop_(kit.clock, 0) {
    // The size is fixed to the theme's window width and kHeight (600), so resizeEvent only ever
    // lays out for that size.
    setFixedSize(sizeHint());
    // Only the badge moves while the checkmark pops.
    pop_.setOnChange([this] { update(badgeRect()); });
}

OnboardingDoneView::~OnboardingDoneView() = default;

std::string OnboardingDoneView::sentenceText() {
    return core::platformText(
        "When your Mac feels tight, click the Velmo icon up top and press Polish.");
}

QSize OnboardingDoneView::sizeHint() const {
    return {static_cast<int>(theme_.windowWidth), static_cast<int>(kHeight)};
}

void OnboardingDoneView::startUsingVelmo() {
    // The flow's step follows on a later pass, and the window closes then.
    flow_.confirmDoneScreen();
}

QPointF OnboardingDoneView::badgeCentre() const {
    return {width() / 2.0, kBadgeTop + kBadgeGlow / 2};
}

QRect OnboardingDoneView::badgeRect() const {
    // The square is kBadgeGlow (140) wide, centred on the badge; at width 480 the centre is (240,
    // 106), giving 170..310 by 36..176, then 168..312 by 34..178 after the 2-pixel margin that
    // keeps antialiased edges inside the repainted area.
    const QPointF c = badgeCentre();
    return QRectF(c.x() - kBadgeGlow / 2, c.y() - kBadgeGlow / 2, kBadgeGlow, kBadgeGlow)
        .toAlignedRect()
        .adjusted(-2, -2, 2, 2);
}

void OnboardingDoneView::resizeEvent(QResizeEvent*) {
    const double w = width();
    // Children stack downward from below the glow: the title's top is 36 + 140 + 24 = 200.
    double y = kBadgeTop + kBadgeGlow + kTitleTop;
    const QSize t = title_->sizeHint();
    title_->setGeometry(QRectF((w - t.width()) / 2, y, t.width(), t.height()).toAlignedRect());
    y += t.height() + kSentenceTop;
    // The sentence is inset 32 on each side but capped at 360; at width 480 that is min(416, 360)
    // = 360, starting at x 60.
    const double sw = std::min(w - 2 * kSentenceInset, kSentenceMaxWidth);
    sentence_->setGeometry(QRectF((w - sw) / 2, y, sw, sentence_->heightFor(sw)).toAlignedRect());
    // The button keeps its own frame size and is anchored 28 from the right and bottom edges.
    const QSize b = button_->frameSize();
    button_->setFrameGeometry(QRect(static_cast<int>(w - kButtonInset - b.width()),
                                    static_cast<int>(height() - kButtonInset - b.height()),
                                    b.width(), b.height()));
}

void OnboardingDoneView::showEvent(QShowEvent*) {
    // appeared_ keeps the pop from replaying when the view is hidden and shown again.
    if (appeared_) {
        return;
    }
    appeared_ = true;
    // Played once the screen is up; a screen replaced before then never plays it.
    sched_.post([this, alive = lifetime_.token()] {
        // The posted task skips the pop if the token reports cancellation or the view is no longer
        // visible when it runs.
        if (!alive.cancelled() && isVisible()) {
            pop_.animate(1, design::Animation::spring(0.55, 0.6));
        }
    });
}

void OnboardingDoneView::paintBadge(QPainter& p) {
    const bool dark = isDark();
    const QPointF c = badgeCentre();
    drawGlowingDisc(p, c,
                    {.tint = VelmoTheme::green,
                     .glowDiameter = kBadgeGlow,
                     .glowRadius = kBadgeGlow / 2,
                     .glowAlpha = dark ? 0.30 : 0.28,
                     .discDiameter = kBadgeDisc,
                     .discAlpha = dark ? 0.20 : 0.18,
                     .rim = VelmoTheme::green.at(0.45)});

    const double v = pop_.value();
    // Only the opacity is clamped, so a value past 1 still enlarges the checkmark; at v = 0.5 the
    // scale is 0.4 + 0.6 × 0.5 = 0.7.
    const double opacity = std::clamp(v, 0.0, 1.0);
    if (opacity <= 0) {
        return;
    }
    const double scale = kCheckStartScale + (1 - kCheckStartScale) * v;
    p.save();
    p.setOpacity(opacity);
    // Translating before scaling makes the checkmark, drawn at the origin, grow about the badge's
    // centre.
    p.translate(c);
    p.scale(scale, scale);
    drawSymbol(p, kit(), "checkmark", design::Weight::bold, kCheckPx, kCheckColor, {0, 0},
               devicePixelRatioF());
    p.restore();
}

void OnboardingDoneView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The backdrop is painted first so the badge and checkmark sit over the green halo.
    paintOnboardingBackdrop(p, kit(), rect(), theme_, isDark(), greenHalo(), devicePixelRatioF());
    paintBadge(p);
}

} // namespace velmo::windows
