#pragma once

#include "design/Kit.h"
#include "design/WhiteSparkShower.h"

#include <array>
#include <optional>
#include <vector>

namespace velmo::design {

// The soft light behind the popover's ring: three blurred radial glows stacked and tinted by the
// ring's state colour, and the spark shower on top. At rest only the warm glow shows and nothing
// moves; each Polish (a new clear trigger) plays the clear ceremony: a flash, a widening warm
// wash, a pale light leak, a bloom and twelve sparks.
//
// Every layer is radially symmetric, so the glows are not turned: a turn would change no pixel
// and would only keep a clock running.
class AuroraField final : public KitWidget {
public:
    // The view-state values, as presented now.
    struct Layers {
        double warmScale = 1;
        double warmOpacity = 1;
        double warmBlur = 28;
        double bloomScale = 0.4;
        double bloomOpacity = 0;
        double bloomBlur = 14;
        double leakScale = 0.3;
        double leakOpacity = 0;
    };
    static constexpr double kLeakBlur = 12;

    explicit AuroraField(Kit& kit, QWidget* parent = nullptr);

    // A glow, nothing to read.
    bool accessibleHidden() const override { return true; }

    void setStateColor(const Color& color);
    // The calm intensity of the clear state (0...1); softens the warm layer.
    void setCalmIntensity(double calm);
    // Any change starts the clear ceremony.
    void setClearTrigger(int trigger);
    Color stateColor() const { return stateColor_; }
    double calmIntensity() const { return calm_; }
    int clearTrigger() const { return trigger_; }

    void runClearCeremony();

    Layers layers() const;
    std::optional<runtime::SteadyTime> sparkStartDate() const { return sparks_->startDate(); }
    const WhiteSparkShower& sparks() const { return *sparks_; }
    // How often the glows asked to be repainted (the sparks count their own).
    std::size_t repaintRequests() const { return repaints_; }

    QSize sizeHint() const override { return {260, 260}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    enum Layer { warm, bloom, leak };
    // What one layer puts on screen, quantised to what can change a pixel.
    struct Drawn {
        int scaleSteps = 0;
        int blurSteps = 0;
        int opacity = 0; // of its brightest point, in 8 bits
        QRgb tint = 0;
        bool operator==(const Drawn&) const = default;
    };
    struct LayerLook {
        double scale;
        double opacity;
        double blur;
    };
    LayerLook look(Layer layer) const;
    Drawn drawnOf(Layer layer) const;
    QRectF extent(Layer layer) const;
    void changed();
    void snapToRest();
    void returnToRest();
    void drawLayer(QPainter& p, Layer layer);
    double calmFactor() const;

    Color stateColor_ = Color::clear();
    double calm_ = 0;
    int trigger_ = 0;

    AnimatedValue warmScale_, warmOpacity_, warmBlur_;
    AnimatedValue bloomScale_, bloomOpacity_, bloomBlur_;
    AnimatedValue leakScale_, leakOpacity_;
    WhiteSparkShower* sparks_; // child

    // The timed steps of every ceremony still to come; a later ceremony never cancels an
    // earlier one's.
    std::vector<runtime::Cancellable> steps_;

    std::array<Drawn, 3> drawn_{};
    std::array<QRectF, 3> drawnExtent_{};
    std::size_t repaints_ = 0;
};

} // namespace velmo::design
