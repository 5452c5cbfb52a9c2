#pragma once

#include "design/Kit.h"

#include <array>
#include <optional>
#include <vector>

namespace velmo::design {

// One spark at one instant.
struct SparkFrame {
    double opacity = 0;
    double scale = 0.35;
    QPointF offset; // from the centre, in points

    bool operator==(const SparkFrame&) const = default;
};

// The white sparks thrown outward from the centre when a Polish starts. Each spark flies to its
// destination on its own clock, a stagger after the one before it; the layer takes no clicks.
class WhiteSparkShower final : public KitWidget {
public:
    static constexpr double kSparkDuration = 1.8; // seconds
    static constexpr double kStaggerDelay = 0.07; // seconds
    static constexpr double kSparkSize = 3.2;     // points
    static constexpr int kCount = 12;
    // Where each spark ends, in points from the centre (y grows downward).
    static const std::array<QPointF, kCount> kDestinations;
    // Seconds after the start at which the last spark has faded out.
    static constexpr double kEnd = (kCount - 1) * kStaggerDelay + kSparkDuration;

    explicit WhiteSparkShower(Kit& kit, QWidget* parent = nullptr);

    // Spark i at t seconds after the start (negative before it).
    static SparkFrame sparkFrame(int i, double t);

    // With no start the shower draws nothing and runs no frames.
    void setStartDate(std::optional<runtime::SteadyTime> start);
    std::optional<runtime::SteadyTime> startDate() const { return start_; }
    // Seconds since the start as presented now.
    double elapsed() const { return clock_.value(); }
    std::size_t repaintRequests() const { return repaints_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // What one spark puts on screen, to the pixel and the 8-bit opacity.
    struct Drawn {
        int opacity = 0;
        QPoint quarterPixels;
        int scaleSteps = 0;
        bool operator==(const Drawn&) const = default;
    };
    Drawn drawnAt(int i, double t) const;
    QRectF sparkRect(int i, double t) const;
    void changed();

    std::optional<runtime::SteadyTime> start_;
    // Runs from the seconds elapsed at the start to kEnd, linearly: the shower's own clock.
    AnimatedValue clock_;
    std::vector<Drawn> drawn_;
    std::vector<QRectF> drawnRects_;
    std::size_t repaints_ = 0;
};

} // namespace velmo::design
