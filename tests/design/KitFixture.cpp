/*
 * Each render fills an image of the widget's size with the look's backdrop, paints the widget and
 * its children over it, and saves it only when the build defines a render folder.
 * renderInBothLooks switches the look before each of its two renders, so the views are left dark.
 * pixelNear compares a single pixel channel by channel.
 */
#include "tests/design/KitFixture.h"

#include <QDir>
#include <QPainter>
#include <QWidget>
#include <cstdlib>

namespace velmo::design::testing {

QColor backdrop(bool dark) {
    return dark ? QColor::fromRgbF(0.1f, 0.1f, 0.1f) : QColor(Qt::white);
}

void saveRender(const QImage& img, const QString& file) {
#ifdef VELMO_RENDER_DIR
    // Creates the folder on first use; without VELMO_RENDER_DIR nothing is written, though the
    // image is still returned.
    QDir().mkpath(QStringLiteral(VELMO_RENDER_DIR));
    img.save(QStringLiteral(VELMO_RENDER_DIR "/") + file + ".png");
#else
    (void)img;
    (void)file;
#endif
}

QImage renderWidget(QWidget& w, bool dark, const QString& name) {
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(backdrop(dark));
    // An empty region paints the whole widget. Without DrawWindowBackground the backdrop shows
    // wherever the widget leaves pixels transparent.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    saveRender(img, name + (dark ? "-dark" : "-light"));
    return img;
}

KitFixture::Looks KitFixture::renderInBothLooks(QWidget& w, const QString& name) {
    Looks looks;
    // useLook runs pending work after the switch, so each view has taken the new look before it is
    // rendered.
    useLook(false);
    looks.light = renderWidget(w, false, name);
    useLook(true);
    looks.dark = renderWidget(w, true, name);
    return looks;
}

::testing::AssertionResult pixelNear(const QImage& img, int x, int y, int r, int g, int b,
                                     int tolerance) {
    // The bounds are inclusive: with the default tolerance of 2, an expected 244 accepts 242 to
    // 246.
    const QColor c = img.pixelColor(x, y);
    if (std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
        std::abs(c.blue() - b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel (" << x << "," << y << ") is (" << c.red() << "," << c.green() << ","
           << c.blue() << "), expected (" << r << "," << g << "," << b << ") ±" << tolerance;
}

} // namespace velmo::design::testing
