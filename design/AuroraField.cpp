#include "design/AuroraField.h"

#include "design/values/UnitInterval.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace velmo::design {

namespace {

using std::chrono::milliseconds;

// Each glow's frame (half its side) and the opacity of its brightest stop.
constexpr std::array<double, 3> kHalf{130, 130, 100};
constexpr std::array<double, 3> kPeak{0.55, 0.55, 0.88};

// The warm glow is drawn as an alpha mask and tinted when it is laid down, so a new state colour
// never blurs it again.
void drawWarmMask(QPainter& p) {
    QRadialGradient g(QPointF(0, 0), 130);
    g.setColorAt(0, Color::black(0.55).toQColor());
    g.setColorAt(0.5, Color::black(0.32).toQColor());
    g.setColorAt(0.9, Color::black(0).toQColor());
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), 130, 130);
}

void drawBloom(QPainter& p) {
    QRadialGradient g(QPointF(0, 0), 130);
    g.setColorAt(0, VelmoTheme::aqua.at(0.55).toQColor());
    g.setColorAt(0.5, VelmoTheme::green.at(0.36).toQColor());
    g.setColorAt(0.9, VelmoTheme::green.at(0).toQColor());
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), 130, 130);
}

void drawLeak(QPainter& p) {
    QRadialGradient g(QPointF(0, 0), 100);
    g.setColorAt(0, Color::white(0.88).toQColor());
    g.setColorAt(0.35, VelmoTheme::mintPale.at(0.55).toQColor());
    g.setColorAt(0.8, Color::white(0).toQColor());
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), 100, 100);
}

} // namespace

AuroraField::AuroraField(Kit& kit, QWidget* parent)
    : KitWidget(kit, parent), warmScale_(kit.clock, 1), warmOpacity_(kit.clock, 1),
      warmBlur_(kit.clock, 28), bloomScale_(kit.clock, 0.4), bloomOpacity_(kit.clock, 0),
      bloomBlur_(kit.clock, 14), leakScale_(kit.clock, 0.3), leakOpacity_(kit.clock, 0),
      sparks_(new WhiteSparkShower(kit, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (auto* v : {&warmScale_, &warmOpacity_, &warmBlur_, &bloomScale_, &bloomOpacity_,
                    &bloomBlur_, &leakScale_, &leakOpacity_}) {
        v->setOnChange([this] { changed(); });
    }
    resize(sizeHint());
}

void AuroraField::setStateColor(const Color& color) {
    stateColor_ = color;
    changed();
}

void AuroraField::setCalmIntensity(double calm) {
    calm_ = clampUnit(calm);
    changed();
}

void AuroraField::setClearTrigger(int trigger) {
    if (trigger == trigger_) {
        return;
    }
    trigger_ = trigger;
    runClearCeremony();
}

AuroraField::Layers AuroraField::layers() const {
    return {warmScale_.value(),    warmOpacity_.value(), warmBlur_.value(),  bloomScale_.value(),
            bloomOpacity_.value(), bloomBlur_.value(),   leakScale_.value(), leakOpacity_.value()};
}

double AuroraField::calmFactor() const {
    return std::max(0.15, 1 - 0.55 * calm_);
}

void AuroraField::snapToRest() {
    warmScale_.set(1);
    warmOpacity_.set(1);
    warmBlur_.set(28);
    bloomScale_.set(0.4);
    bloomOpacity_.set(0);
    bloomBlur_.set(14);
    leakScale_.set(0.3);
    leakOpacity_.set(0);
}

void AuroraField::runClearCeremony() {
    snapToRest();
    // The flash, then the warm wash widening as it thins.
    warmScale_.animate(1.08, Animation::easeOut(0.1));
    warmScale_.animate(1.5, Animation::easeOut(0.7), milliseconds(100));
    warmOpacity_.animate(0.3, Animation::easeOut(0.7), milliseconds(100));
    warmBlur_.animate(48, Animation::easeOut(0.7), milliseconds(100));
    // The light leak flares and spreads out.
    leakOpacity_.animate(0.95, Animation::easeInOut(0.4), milliseconds(500));
    leakScale_.animate(1.0, Animation::easeInOut(0.4), milliseconds(500));
    leakOpacity_.animate(0, Animation::easeOut(0.6), milliseconds(900));
    leakScale_.animate(1.6, Animation::easeOut(0.6), milliseconds(900));
    // The bloom opens while the warm wash leaves.
    bloomScale_.animate(1, Animation::easeOut(0.9), milliseconds(800));
    bloomOpacity_.animate(1, Animation::easeOut(0.9), milliseconds(800));
    bloomBlur_.animate(28, Animation::easeOut(0.9), milliseconds(800));
    warmOpacity_.animate(0, Animation::easeIn(0.5), milliseconds(1700));
    warmScale_.animate(1.65, Animation::easeIn(0.5), milliseconds(1700));

    auto& sched = kit().clock.scheduler();
    sparks_->setStartDate(sched.now() + milliseconds(400));
    // An earlier ceremony's steps still run at their times (Polishes are seconds apart, so they
    // only ever meet the end of a ceremony).
    std::erase_if(steps_, [](const runtime::Cancellable& c) { return !c.pending(); });
    steps_.push_back(sched.after(milliseconds(2600), [this] { returnToRest(); }));
    steps_.push_back(sched.after(milliseconds(4200), [this] { sparks_->setStartDate({}); }));
}

void AuroraField::returnToRest() {
    const auto ease = Animation::easeInOut(0.75);
    warmScale_.animate(1, ease);
    warmOpacity_.animate(1, ease);
    warmBlur_.animate(28, ease);
    bloomOpacity_.animate(0, ease, milliseconds(100));
    bloomBlur_.animate(14, ease, milliseconds(100));
    bloomScale_.animate(0.4, ease, milliseconds(100));
}

AuroraField::LayerLook AuroraField::look(Layer layer) const {
    switch (layer) {
    case warm:
        return {warmScale_.value(), warmOpacity_.value() * calmFactor(), warmBlur_.value()};
    case bloom:
        return {bloomScale_.value(), bloomOpacity_.value(), bloomBlur_.value()};
    default:
        return {leakScale_.value(), leakOpacity_.value(), kLeakBlur};
    }
}

AuroraField::Drawn AuroraField::drawnOf(Layer layer) const {
    const LayerLook l = look(layer);
    const auto i = static_cast<std::size_t>(layer);
    const int opacity = static_cast<int>(std::lround(std::max(0.0, l.opacity) * kPeak[i] * 255));
    if (opacity == 0) {
        return {};
    }
    // A half-pixel step at the glow's rim, the blur in the cache's eighth-pixel steps.
    return {static_cast<int>(std::lround(l.scale * 2 * kHalf[i])),
            static_cast<int>(std::lround(l.blur / 2 * 8)), opacity,
            layer == warm ? stateColor_.at(1).toQColor().rgb() : 0};
}

QRectF AuroraField::extent(Layer layer) const {
    const LayerLook l = look(layer);
    const double reach = std::abs(l.scale) *
                         (kHalf[static_cast<std::size_t>(layer)] + std::ceil(1.5 * l.blur + 1) + 2);
    const QPointF c = QRectF(rect()).center();
    return QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach);
}

void AuroraField::changed() {
    QRegion dirty;
    for (const Layer layer : {warm, bloom, leak}) {
        const auto i = static_cast<std::size_t>(layer);
        const Drawn now = drawnOf(layer);
        if (now == drawn_[i]) {
            continue;
        }
        const QRectF at = now.opacity > 0 ? extent(layer) : QRectF();
        dirty += drawnExtent_[i].toAlignedRect();
        dirty += at.toAlignedRect();
        drawn_[i] = now;
        drawnExtent_[i] = at;
    }
    if (!dirty.isEmpty()) {
        ++repaints_;
        update(dirty);
    }
}

void AuroraField::resizeEvent(QResizeEvent*) {
    sparks_->setGeometry(rect());
    drawn_ = {};
    drawnExtent_ = {};
    changed();
}

void AuroraField::drawLayer(QPainter& p, Layer layer) {
    const LayerLook l = look(layer);
    const auto i = static_cast<std::size_t>(layer);
    if (drawnOf(layer).opacity == 0) {
        return;
    }
    const double half = kHalf[i];
    const double dpr = devicePixelRatioF();
    const auto draw = layer == warm ? drawWarmMask : layer == bloom ? drawBloom : drawLeak;
    const auto blurred =
        kit().blurs.blurredDrawing({static_cast<double>(layer)},
                                   QRectF(-half, -half, 2 * half, 2 * half), l.blur / 2, dpr, draw);
    p.save();
    p.translate(QRectF(rect()).center());
    p.scale(l.scale, l.scale);
    p.setOpacity(std::min(1.0, l.opacity));
    if (layer == warm) {
        QImage tinted = *blurred.image;
        QPainter t(&tinted);
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), stateColor_.at(1).toQColor());
        t.end();
        drawBlurred(p, {&tinted, blurred.rect});
    } else {
        drawBlurred(p, blurred);
    }
    p.restore();
}

void AuroraField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (const Layer layer : {warm, bloom, leak}) {
        drawLayer(p, layer);
    }
}

} // namespace velmo::design
