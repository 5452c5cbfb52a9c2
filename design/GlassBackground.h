#pragma once

#include "design/Kit.h"

namespace velmo::design {

// The popover's backdrop: the look's surface gradient, top to bottom. Where a compositor runs
// the window is translucent and the gradient is laid at partial opacity so the desktop shows
// through; without one it is opaque.
class GlassBackground final : public KitWidget {
public:
    enum class Material { popover };
    enum class BlendingMode { behindWindow, withinWindow };

    GlassBackground(Kit& kit, Material material, BlendingMode blendingMode, bool compositorRunning,
                    QWidget* parent = nullptr);

    static constexpr double kTranslucentOpacity = 0.86;
    bool translucent() const { return translucent_; }
    void setCompositorRunning(bool running);
    Material material() const { return material_; }
    bool accessibleHidden() const override { return true; }
    BlendingMode blendingMode() const { return blendingMode_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Material material_;
    BlendingMode blendingMode_;
    bool translucent_;
};

} // namespace velmo::design
