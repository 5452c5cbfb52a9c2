// The aurora's clear ceremony in virtual time, the spark law, and offscreen renders probed at
// values worked out by hand.
#include "design/AuroraField.h"
#include "tests/design/KitFixture.h"

#include <QPainter>
#include <cmath>

namespace velmo::design {
namespace {

using namespace std::chrono_literals;
using testing::pixelNear;

struct AuroraField : testing::KitFixture {
    design::AuroraField field{kit};

    void at(std::chrono::milliseconds t) { sched.advance(t - (sched.now() - start)); }
    runtime::SteadyTime start = sched.now();
};

// Reference values of the curves (bisection on the Bézier outside the code under test).
constexpr double kEaseOutHalf = 0.6846432;    // ease-out at 0.5
constexpr double kEaseInHalf = 0.3153568;     // ease-in at 0.5
constexpr double kEaseInOut075 = 0.8708381;   // ease-in-out at 0.75
constexpr double kEaseInOut1of15 = 0.0086472; // ease-in-out at 0.05 / 0.75

TEST_F(AuroraField, CeremonyValuesAtTheirInstants) {
    field.setClearTrigger(1);
    at(100ms); // the flash is at its height
    EXPECT_NEAR(field.layers().warmScale, 1.08, 1e-9);
    at(450ms); // the wash halfway through its ease-out
    EXPECT_NEAR(field.layers().warmScale, 1.08 + 0.42 * kEaseOutHalf, 1e-6);
    EXPECT_NEAR(field.layers().warmOpacity, 1 - 0.7 * kEaseOutHalf, 1e-6);
    at(800ms);
    auto l = field.layers();
    EXPECT_NEAR(l.warmScale, 1.5, 1e-9);
    EXPECT_NEAR(l.warmOpacity, 0.3, 1e-9);
    EXPECT_NEAR(l.warmBlur, 48, 1e-9);
    EXPECT_NEAR(l.leakOpacity, 0.95 * kEaseInOut075, 1e-6);
    EXPECT_NEAR(l.leakScale, 0.3 + 0.7 * kEaseInOut075, 1e-6);
    EXPECT_NEAR(l.bloomScale, 0.4, 1e-9);
    EXPECT_NEAR(l.bloomOpacity, 0, 1e-9);
    at(1700ms);
    l = field.layers();
    EXPECT_NEAR(l.bloomScale, 1, 1e-9);
    EXPECT_NEAR(l.bloomOpacity, 1, 1e-9);
    EXPECT_NEAR(l.bloomBlur, 28, 1e-9);
    EXPECT_NEAR(l.leakOpacity, 0, 1e-9);
    EXPECT_NEAR(l.leakScale, 1.6, 1e-9);
    EXPECT_NEAR(l.warmOpacity, 0.3, 1e-9);
    at(1950ms); // the last phase takes over from the wash's end values
    EXPECT_NEAR(field.layers().warmOpacity, 0.3 * (1 - kEaseInHalf), 1e-6);
    EXPECT_NEAR(field.layers().warmScale, 1.5 + 0.15 * kEaseInHalf, 1e-6);
    at(2200ms);
    EXPECT_NEAR(field.layers().warmOpacity, 0, 1e-9);
    EXPECT_NEAR(field.layers().warmScale, 1.65, 1e-9);
    at(3450ms); // back at rest: 2.6 s + 0.75 s, the bloom 0.1 s later
    l = field.layers();
    EXPECT_NEAR(l.warmScale, 1, 1e-9);
    EXPECT_NEAR(l.warmOpacity, 1, 1e-9);
    EXPECT_NEAR(l.warmBlur, 28, 1e-9);
    EXPECT_NEAR(l.bloomOpacity, 0, 1e-9);
    EXPECT_NEAR(l.bloomBlur, 14, 1e-9);
    EXPECT_NEAR(l.bloomScale, 0.4, 1e-9);
    EXPECT_TRUE(field.sparkStartDate().has_value());
    at(4200ms);
    EXPECT_FALSE(field.sparkStartDate().has_value());
}

TEST_F(AuroraField, ASecondTriggerReplaysWhileTheFirstStepsKeepTheirTimes) {
    field.setClearTrigger(1);
    at(1000ms);
    ASSERT_GT(field.layers().leakOpacity, 0.1);
    field.setClearTrigger(2);
    auto l = field.layers();
    EXPECT_NEAR(l.leakOpacity, 0, 1e-9);
    EXPECT_NEAR(l.bloomOpacity, 0, 1e-9);
    EXPECT_NEAR(l.warmScale, 1, 1e-9);
    EXPECT_EQ(*field.sparkStartDate(), start + 1400ms);
    at(2650ms); // the first ceremony's return to rest began at 2.6 s
    EXPECT_NEAR(field.layers().warmOpacity, 0.3 + 0.7 * kEaseInOut1of15, 1e-6);
    at(3200ms); // the second ceremony's last phase (2.7...3.2 s) took over
    EXPECT_NEAR(field.layers().warmOpacity, 0, 1e-9);
    EXPECT_NEAR(field.layers().warmScale, 1.65, 1e-9);
    at(4200ms); // the first ceremony's shower step
    EXPECT_FALSE(field.sparkStartDate().has_value());
    at(4350ms); // the second's return to rest (3.6 s + 0.75 s)
    EXPECT_NEAR(field.layers().warmOpacity, 1, 1e-9);
    EXPECT_NEAR(field.layers().warmScale, 1, 1e-9);
    at(6000ms);
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(sched.pendingCount(), 0u);
}

TEST_F(AuroraField, NothingRunsAtRest) {
    field.setStateColor(VelmoTheme::teal);
    field.setCalmIntensity(0.4);
    field.setClearTrigger(0); // unchanged: no ceremony
    sched.advance(10s);
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(sched.pendingCount(), 0u);
    // One ceremony, then rest again with nothing left scheduled.
    field.setClearTrigger(1);
    sched.advance(5s);
    const auto repaints = field.repaintRequests() + field.sparks().repaintRequests();
    sched.advance(60s);
    EXPECT_EQ(field.repaintRequests() + field.sparks().repaintRequests(), repaints);
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(sched.pendingCount(), 0u);
}

TEST_F(AuroraField, CalmRepaintsOnlyWhenTheWarmGlowChangesInEightBits) {
    field.setStateColor(VelmoTheme::teal);
    const auto before = field.repaintRequests();
    // The calm intensity falls every frame for 300 s after a Polish.
    for (int i = 0; i <= 18000; ++i) {
        field.setCalmIntensity(1 - i / 18000.0);
    }
    // The brightest warm stop moves from 0.45 x 0.55 to 0.55 of full opacity: 77 levels of 255,
    // one repaint each (not one per value).
    EXPECT_LE(field.repaintRequests() - before, 78u);
    EXPECT_GE(field.repaintRequests() - before, 70u);
}

struct SparkCase {
    int i;
    double t;
    double opacity;
    double scale;
    double e; // the eased progress, for the offset
};

class SparkShower : public ::testing::TestWithParam<SparkCase> {};

TEST_P(SparkShower, FollowsTheSparkLaw) {
    const auto c = GetParam();
    const SparkFrame f = WhiteSparkShower::sparkFrame(c.i, c.t);
    const QPointF d = WhiteSparkShower::kDestinations[static_cast<std::size_t>(c.i)];
    EXPECT_NEAR(f.opacity, c.opacity, 1e-9);
    EXPECT_NEAR(f.scale, c.scale, 1e-6);
    EXPECT_NEAR(f.offset.x(), d.x() * c.e, 1e-5);
    EXPECT_NEAR(f.offset.y(), d.y() * c.e, 1e-5);
}

// e = 1 - (1 - p)^2.5 and scale = 0.35 + 0.65 e, worked out for each p.
INSTANTIATE_TEST_SUITE_P(
    Table, SparkShower,
    ::testing::Values(SparkCase{0, 0.09, 0.5, 0.4282287, 0.1203518},        // p = 0.05: fading in
                      SparkCase{1, 0.07 + 0.18, 1, 0.5005182, 0.2315665},   // p = 0.1
                      SparkCase{1, 0.07 + 0.72, 1, 0.8187444, 0.7211452},   // p = 0.4
                      SparkCase{3, 0.21 + 1.26, 1, 0.9679582, 0.9507050},   // p = 0.7
                      SparkCase{2, 0.14 + 1.53, 0.5, 0.9943358, 0.9912858}, // p = 0.85
                      SparkCase{11, 0.77 + 1.8, 0, 1, 1}, // p = 1: at its destination
                      SparkCase{5, -0.3, 0, 0.35, 0},     // before the start
                      SparkCase{0, -5, 0, 0.35, 0}));

TEST(SparkShowerLaw, EverySparkHasFinishedAtTheEnd) {
    // 2.97 s after the ceremony starts is 2.57 s after the shower's start.
    EXPECT_NEAR(WhiteSparkShower::kEnd, 2.57, 1e-12);
    for (int i = 0; i < WhiteSparkShower::kCount; ++i) {
        EXPECT_NEAR(WhiteSparkShower::sparkFrame(i, 2.57).opacity, 0, 1e-9) << i;
        EXPECT_GT(WhiteSparkShower::sparkFrame(i, 2.5).scale, 0.99) << i;
    }
    EXPECT_GT(WhiteSparkShower::sparkFrame(11, 2.5).opacity, 0);
}

TEST_F(AuroraField, SparksRunFromTheirStartAndStopAtTheEnd) {
    const auto& shower = field.sparks();
    EXPECT_EQ(shower.repaintRequests(), 0u);
    field.setClearTrigger(1);
    at(390ms);
    EXPECT_EQ(shower.repaintRequests(), 0u); // nothing to draw before 0.4 s
    at(600ms);
    EXPECT_GT(shower.repaintRequests(), 5u);
    at(3000ms);
    const auto done = shower.repaintRequests();
    EXPECT_NEAR(shower.elapsed(), WhiteSparkShower::kEnd, 1e-9);
    at(4000ms);
    EXPECT_EQ(shower.repaintRequests(), done);
}

// --- renders ---

QImage renderOnClear(QWidget& w, const QString& name) {
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    testing::saveRender(img, name);
    return img;
}

TEST_F(AuroraField, AtRestOnlyTheWarmGlowShows) {
    field.resize(300, 300);
    field.setStateColor(VelmoTheme::teal);
    const QImage img = testing::renderWidget(field, false, "aurora-rest");
    // The warm stops (0.55 at 0, 0.32 at 65 pt, 0 at 117 pt) blurred with σ = 14 leave 0.4879
    // at the centre: teal at that opacity over white. A bloom or leak would tint it green.
    EXPECT_TRUE(pixelNear(img, 150, 150, 183, 213, 211));
    // 117 + 3σ from the centre nothing is left.
    EXPECT_TRUE(pixelNear(img, 2, 2, 255, 255, 255));
    EXPECT_TRUE(pixelNear(img, 297, 150, 255, 255, 255));
}

TEST_F(AuroraField, CalmSoftensTheWarmGlowToFortyFivePercent) {
    field.resize(300, 300);
    field.setStateColor(VelmoTheme::orange);
    const int calm0 = qAlpha(renderOnClear(field, "aurora-calm0").pixel(150, 150));
    field.setCalmIntensity(1);
    const int calm1 = qAlpha(renderOnClear(field, "aurora-calm1").pixel(150, 150));
    EXPECT_NEAR(calm0, 124, 2); // 0.4879 of 255
    EXPECT_NEAR(static_cast<double>(calm1) / calm0, 0.45, 0.01);
    // Out of range is clamped, not extrapolated.
    field.setCalmIntensity(7);
    EXPECT_EQ(qAlpha(renderOnClear(field, "aurora-calm7").pixel(150, 150)), calm1);
}

TEST_F(AuroraField, CeremonyFramesForTheEye) {
    field.resize(420, 420);
    field.setStateColor(VelmoTheme::pressureColor(0.8));
    field.setClearTrigger(1);
    for (int ms : {300, 900, 1300, 2000}) {
        at(std::chrono::milliseconds(ms));
        testing::renderWidget(field, true, QStringLiteral("aurora-%1ms").arg(ms));
    }
    // At 2 s the warm wash has nearly gone and the bloom is open: its aqua holds the centre.
    const QImage late = testing::renderWidget(field, true, "aurora-late");
    EXPECT_GT(qGreen(late.pixel(210, 210)), qRed(late.pixel(210, 210)) + 30);
}

} // namespace
} // namespace velmo::design
