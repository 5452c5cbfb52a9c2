#include "design/Icons.h"

#include "design/Resources.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace velmo::design {

namespace {

std::string_view cutName(std::string_view symbol, Weight weight) {
    if (symbol.size() > 5 && symbol.substr(symbol.size() - 5) == ".fill") {
        return {}; // filled symbols have one cut
    }
    switch (weight) {
    case Weight::ultraLight:
    case Weight::thin:
    case Weight::light:
        return "light";
    case Weight::regular:
    case Weight::medium:
        return "regular";
    default:
        return "bold";
    }
}

} // namespace

IconBook::IconBook() {
    velmoInitDesignResources();
}

const std::vector<std::string_view>& IconBook::symbolNames() {
    static const std::vector<std::string_view> names{
        "arrow.down",
        "arrow.right",
        "arrow.triangle.2.circlepath",
        "arrow.up.right",
        "arrow.up.right.square",
        "bell",
        "bubble.left",
        "checkmark",
        "checkmark.circle.fill",
        "checkmark.seal",
        "chevron.down",
        "chevron.right",
        "display",
        "doc.text.magnifyingglass",
        "exclamationmark",
        "exclamationmark.triangle.fill",
        "eyes",
        "gearshape",
        "hand.tap",
        "info.circle",
        "keyboard",
        "lock.shield",
        "magnifyingglass",
        "moon.stars",
        "paperplane.fill",
        "pause.fill",
        "play.fill",
        "power",
        "rectangle.stack.badge.minus",
        "sparkles",
        "trash",
        "wand.and.stars",
        "wrench.and.screwdriver",
        "wrench.and.screwdriver.fill",
        "xmark",
    };
    return names;
}

std::optional<QString> IconBook::resourcePath(std::string_view symbol, Weight weight) {
    velmoInitDesignResources();
    const auto cut = cutName(symbol, weight);
    QString path = QStringLiteral(":/velmo/icons/") +
                   QString::fromUtf8(symbol.data(), static_cast<int>(symbol.size()));
    if (!cut.empty()) {
        path += '-' + QString::fromUtf8(cut.data(), static_cast<int>(cut.size()));
    }
    path += QStringLiteral(".svg");
    if (!QFile::exists(path)) {
        return std::nullopt;
    }
    return path;
}

double IconBook::glyphSide(double px) {
    return std::round(px * 1.15 * 4) / 4;
}

QImage IconBook::render(std::string_view symbol, Weight weight, double px, const Color& color,
                        double devicePixelRatio) const {
    const QColor tint = color.toQColor();
    Key key{std::string(symbol), static_cast<int>(cutName(symbol, weight).size()),
            static_cast<int>(std::lround(px * 100)), static_cast<unsigned>(tint.rgba()),
            static_cast<int>(std::lround(devicePixelRatio * 100))};
    if (auto it = cache_.find(key); it != cache_.end()) {
        return it->second;
    }
    // Fading colours would otherwise add an entry per frame.
    if (cache_.size() >= kMaxEntries) {
        cache_.clear();
    }
    QImage image;
    if (const auto path = resourcePath(symbol, weight)) {
        QSvgRenderer svg(*path);
        const int side = std::max(1, static_cast<int>(std::ceil(glyphSide(px) * devicePixelRatio)));
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            svg.render(&p, QRectF(0, 0, side, side));
            // The icons are drawn in one colour; painting the tint "in" keeps their coverage.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), tint);
        }
        image.setDevicePixelRatio(devicePixelRatio);
    }
    cache_.emplace(std::move(key), image);
    return image;
}

QIcon IconBook::appIcon() {
    velmoInitDesignResources();
    return QIcon(QStringLiteral(":/velmo/velmo.svg"));
}

} // namespace velmo::design
