/*
 * Draws a shower of white dots that fly outward from the widget's centre: each spark fades in,
 * eases out to its entry in kDestinations while growing, and then fades out. setStartDate loads
 * the shower's own AnimatedValue with the seconds already elapsed and animates it linearly to
 * kEnd, so elapsed() always reads real time since the start. Every clock change runs changed(),
 * which compares each spark's pixel-rounded state with what was last drawn and invalidates only
 * the sparks that differ. paintEvent then recomputes every spark from the same elapsed time.
 */
#include "design/WhiteSparkShower.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmo::design {

const std::array<QPointF, WhiteSparkShower::kCount> WhiteSparkShower::kDestinations{{
    {-58, -38},
    {62, -28},
    {38, 68},
    {-70, 22},
    {0, -68},
    {-28, 64},
    {72, 18},
    {-64, -22},
    {58, -48},
    {-42, 50},
    {22, 72},
    {-12, -74},
}};

namespace {
const Shadow kGlow{Color::white(0.8), 3, {0, 0}};
} // namespace

WhiteSparkShower::WhiteSparkShower(Kit& kit, QWidget* parent)
    : KitWidget(kit, parent), clock_(kit.clock, 0), drawn_(kCount), drawnRects_(kCount) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clock_.setOnChange([this] { changed(); });
}

SparkFrame WhiteSparkShower::sparkFrame(int i, double t) {
    // Each spark has its own progress and starts i·kStaggerDelay late: for t = 0.5 and i = 3, p =
    // (0.5 − 0.21) / 1.8 ≈ 0.161. Before its start p clamps to 0, so the spark is invisible.
    const double p = std::clamp((t - i * kStaggerDelay) / kSparkDuration, 0.0, 1.0);
    SparkFrame f;
    // Opacity ramps in over the first 10% of progress, holds, and fades over the last 30%.
    if (p < 0.1) {
        f.opacity = p / 0.1;
    } else if (p >= 0.7) {
        f.opacity = std::max(0.0, 1 - (p - 0.7) / 0.3);
    } else {
        f.opacity = 1;
    }
    // Fast out, slow in: most of the flight happens early.
    const double e = 1 - std::pow(1 - p, 2.5);
    // At p = 0.5, e = 1 − 0.5^2.5 ≈ 0.823, so the scale is about 0.885 and the spark has covered
    // 82% of its path.
    f.scale = 0.35 + 0.65 * e;
    const auto& d = kDestinations[static_cast<std::size_t>(i)];
    f.offset = QPointF(d.x() * e, d.y() * e);
    return f;
}

void WhiteSparkShower::setStartDate(std::optional<runtime::SteadyTime> start) {
    start_ = start;
    if (!start) {
        clock_.set(0);
        return;
    }
    // A start in the future gives a negative time, which keeps every spark at p = 0. A start older
    // than kEnd only sets the clock past the end and runs no frames.
    const double since = std::chrono::duration<double>(kit().clock.now() - *start).count();
    clock_.set(since);
    if (since < kEnd) {
        // The animation lasts exactly the remaining seconds, so the clock gains one second per
        // second.
        clock_.animate(kEnd, Animation::linear(kEnd - since));
    }
}

WhiteSparkShower::Drawn WhiteSparkShower::drawnAt(int i, double t) const {
    if (!start_) {
        return {};
    }
    const SparkFrame f = sparkFrame(i, t);
    // Opacity is rounded to 8 bits, offset to quarter points and scale to 1/32 steps; two instants
    // with equal Drawn values paint the same. A fully faded spark returns the default Drawn, which
    // matches the initial state.
    const int opacity = static_cast<int>(std::lround(f.opacity * 255));
    if (opacity == 0) {
        return {};
    }
    return {opacity,
            QPoint(static_cast<int>(std::lround(f.offset.x() * 4)),
                   static_cast<int>(std::lround(f.offset.y() * 4))),
            static_cast<int>(std::lround(f.scale * 32))};
}

QRectF WhiteSparkShower::sparkRect(int i, double t) const {
    const SparkFrame f = sparkFrame(i, t);
    // The half-size of the scaled dot, plus the glow's reach, plus one point of margin.
    const double reach = kSparkSize / 2 * f.scale + shadowReach(kGlow) + 1;
    const QPointF c = QRectF(rect()).center() + f.offset;
    return QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach);
}

void WhiteSparkShower::changed() {
    // Repaints only the sparks whose pixels change, where they were and where they are.
    const double t = elapsed();
    QRegion dirty;
    for (int i = 0; i < kCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const Drawn now = drawnAt(i, t);
        if (now == drawn_[k]) {
            continue;
        }
        // An invisible spark gets an empty rect, which adds nothing to the region and leaves
        // nothing to erase next time.
        const QRectF at = now.opacity > 0 ? sparkRect(i, t) : QRectF();
        // The old rect is dirtied so that the spark's previous pixels are erased.
        dirty += drawnRects_[k].toAlignedRect();
        dirty += at.toAlignedRect();
        drawn_[k] = now;
        drawnRects_[k] = at;
    }
    if (!dirty.isEmpty()) {
        // Counts update requests, read through repaintRequests().
        ++repaints_;
        update(dirty);
    }
}

void WhiteSparkShower::paintEvent(QPaintEvent*) {
    if (!start_) {
        return;
    }
    const double t = elapsed();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath dot;
    dot.addEllipse(QRectF(-kSparkSize / 2, -kSparkSize / 2, kSparkSize, kSparkSize));
    const QPointF centre = QRectF(rect()).center();
    for (int i = 0; i < kCount; ++i) {
        // Recomputed from elapsed() rather than read from drawn_, so pixels outside the dirty
        // region still match the current instant.
        const SparkFrame f = sparkFrame(i, t);
        if (f.opacity <= 0) {
            continue;
        }
        // save/restore keeps each spark's transform and opacity from piling onto the next spark.
        p.save();
        p.translate(centre + f.offset);
        p.scale(f.scale, f.scale);
        p.setOpacity(f.opacity);
        drawShadow(p, kit().blurs, dot, kGlow);
        p.fillPath(dot, Qt::white);
        p.restore();
    }
}

} // namespace velmo::design
