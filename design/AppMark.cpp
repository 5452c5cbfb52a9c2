#include "design/AppMark.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <cmath>

namespace velmo::design {

AppMark::AppMark(Kit& kit, double size, QWidget* parent) : KitWidget(kit, parent), size_(size) {
    setFixedSize(sizeHint());
}

QSize AppMark::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void AppMark::paintEvent(QPaintEvent*) {
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double dpr = devicePixelRatioF();
    const QSize px(static_cast<int>(std::ceil(size_ * dpr)),
                   static_cast<int>(std::ceil(size_ * dpr)));
    QPixmap pixmap = icon.pixmap(px);
    if (pixmap.isNull()) {
        return;
    }
    p.drawPixmap(QRectF(0, 0, size_, size_), pixmap, QRectF(pixmap.rect()));
}

} // namespace velmo::design
