#include "design/GlassBackground.h"

#include <QLinearGradient>
#include <QPainter>

namespace velmo::design {

GlassBackground::GlassBackground(Kit& kit, Material material, BlendingMode blendingMode,
                                 bool compositorRunning, QWidget* parent)
    : KitWidget(kit, parent), material_(material), blendingMode_(blendingMode),
      translucent_(compositorRunning && blendingMode == BlendingMode::behindWindow) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlassBackground::setCompositorRunning(bool running) {
    translucent_ = running && blendingMode_ == BlendingMode::behindWindow;
    update();
}

void GlassBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (translucent_) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
    }
    QLinearGradient g(QPointF(0, 0), QPointF(0, height()));
    for (const auto& stop : theme().surfaceGradient()) {
        const Color c = translucent_ ? stop.color.faded(kTranslucentOpacity) : stop.color;
        g.setColorAt(stop.location, c.toQColor());
    }
    p.fillRect(rect(), g);
}

} // namespace velmo::design
