#include "design/CelebrationGlowView.h"

#include "design/EdgeBands.h"

#include <QPainter>

namespace velmo::design {

CelebrationGlowView::CelebrationGlowView(Kit& kit, const CelebrationGlowState& state,
                                         QWidget* parent)
    : KitWidget(kit, parent), state_(&state), drawn_(drawnRgba(state.edgeColor())) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool CelebrationGlowView::refresh() {
    const QRgb now = drawnRgba(state_->edgeColor());
    if (now == drawn_) {
        return false;
    }
    drawn_ = now;
    ++repaints_;
    update(edgeBandsRegion(rect(), kBandDepth));
    return true;
}

void CelebrationGlowView::resizeEvent(QResizeEvent*) {
    update();
}

void CelebrationGlowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawEdgeBands(p, rect(), state_->edgeColor(), kBandDepth);
}

} // namespace velmo::design
