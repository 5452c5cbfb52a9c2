#include "design/EdgeGlowView.h"

#include "design/EdgeBands.h"

#include <QPainter>

namespace velmo::design {

EdgeGlowView::EdgeGlowView(Kit& kit, const EdgeGlowState& state, QWidget* parent)
    : KitWidget(kit, parent), state_(&state), drawn_(state.drawn()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool EdgeGlowView::refresh() {
    const QRgb now = state_->drawn();
    if (now == drawn_) {
        return false;
    }
    drawn_ = now;
    ++repaints_;
    update(edgeBandsRegion(rect(), kBandDepth));
    return true;
}

void EdgeGlowView::resizeEvent(QResizeEvent*) {
    update();
}

void EdgeGlowView::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    const Color c = state_->color();
    drawEdgeBands(p, rect(), c.at(state_->edgeAlpha() * state_->viewAlpha()), kBandDepth);
}

} // namespace velmo::design
