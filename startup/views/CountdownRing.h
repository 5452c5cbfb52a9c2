#pragma once

#include "design/Kit.h"

namespace velmo::startup {

// The undo toast's shrinking ring: a faint full circle with a green arc over it that starts at
// the top and runs clockwise for the part still left. Each new progress is reached linearly over
// a tenth of a second, so a countdown's steps read as one sweep; at 0 only a dot remains.
class CountdownRing final : public design::KitWidget {
public:
    explicit CountdownRing(design::Kit& kit, double progress = 1.0, QWidget* parent = nullptr);

    double progress() const { return target_; }
    void setProgress(double progress);
    // The progress drawn now.
    double presentedProgress() const { return shown_.value(); }

    static constexpr double kSide = 16;
    QMargins bleed() const override { return {1, 1, 1, 1}; }
    QSize sizeHint() const override { return QSize(16, 16).grownBy(bleed()); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double target_;
    design::AnimatedValue shown_;
};

} // namespace velmo::startup
