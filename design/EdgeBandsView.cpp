#include "design/EdgeBandsView.h"

#include "design/EdgeBands.h"

#include <QPainter>

namespace velmo::design {

EdgeBandsView::EdgeBandsView(Kit& kit, double bandDepth, const Color& shown, QWidget* parent)
    : KitWidget(kit, parent), bandDepth_(bandDepth), drawn_(drawnRgba(shown)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool EdgeBandsView::refresh() {
    const QRgb now = drawnRgba(bandColor());
    if (now == drawn_) {
        return false;
    }
    drawn_ = now;
    ++repaints_;
    update(edgeBandsRegion(rect(), bandDepth_));
    return true;
}

void EdgeBandsView::resizeEvent(QResizeEvent*) {
    update();
}

void EdgeBandsView::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    drawEdgeBands(p, rect(), bandColor(), bandDepth_);
}

} // namespace velmo::design
