// Renders the app icon's SVG into the PNG sizes of the hicolor icon theme, at build time, so the
// package carries one drawing and the raster sizes never drift from it.
//
//   velmo-render-icon <icon.svg> <output folder> <name> <size>...
//
// writes <output folder>/<size>x<size>/apps/<name>.png for each size.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMinSize = 8;
constexpr int kMaxSize = 1024;

bool renderOne(QSvgRenderer& renderer, int size, const QString& path) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    // Straight alpha, as PNG stores it, so the file does not depend on the writer's conversion.
    return image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG");
}

int fail(const char* message, const QString& detail = {}) {
    std::fprintf(stderr, "velmo-render-icon: %s%s%s\n", message, detail.isEmpty() ? "" : ": ",
                 qPrintable(detail));
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: velmo-render-icon <icon.svg> <output folder> <name> <size>...\n");
        return 64;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        return fail("cannot read the icon", source);
    }
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < kMinSize || size > kMaxSize) {
            return fail("not an icon size", QString::fromLocal8Bit(argv[i]));
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(dir)) {
            return fail("cannot create", dir);
        }
        const QString path = QStringLiteral("%1/%2.png").arg(dir, name);
        if (!renderOne(renderer, size, path)) {
            return fail("cannot write", path);
        }
    }
    return EXIT_SUCCESS;
}
