/*
 * Loads app icons from desktop entries and draws the square icon tile. AppIconCache::iconFor keeps
 * the result of load per entry path, null results included, so an unreadable entry is read from
 * disk only once. StartupAppIcon resolves its icon through the shared cache when built or given a
 * new item, and draws through the static paint, which rows also call to draw their tile without a
 * child widget.
 */
#include "startup/views/StartupAppIcon.h"

#include "design/Paint.h"
#include "desktopentry/DesktopEntries.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <cmath>

namespace velmo::startup {

using design::Color;
using design::VelmoTheme;

QIcon AppIconCache::iconFor(const std::string& entryPath) {
    // A cached null is returned like any other icon, so failures are not retried.
    if (auto it = cache_.find(entryPath); it != cache_.end()) {
        return it->second;
    }
    return cache_.emplace(entryPath, load(entryPath)).first->second;
}

QIcon AppIconCache::load(const std::string& entryPath) {
    QFile file(QString::fromStdString(entryPath));
    // The size is checked before opening, and the read asks for one byte past the limit, so a file
    // that grew after the size check is still turned away.
    if (file.size() > kMaxEntryBytes || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.read(kMaxEntryBytes + 1);
    if (bytes.size() > kMaxEntryBytes) {
        return {};
    }
    const auto entry =
        desktopentry::parseDesktopEntry(std::string_view(bytes.constData(), bytes.size()));
    if (!entry || entry->icon.empty()) {
        return {};
    }
    const QString icon = QString::fromStdString(entry->icon);
    // An absolute path must name an existing file, and a file icon with no listed sizes that also
    // yields no 64-pixel pixmap counts as unreadable.
    if (QFileInfo(icon).isAbsolute()) {
        if (!QFileInfo(icon).isFile()) {
            return {};
        }
        QIcon fromFile(icon);
        return fromFile.availableSizes().isEmpty() && fromFile.pixmap(64).isNull() ? QIcon()
                                                                                   : fromFile;
    }
    // Otherwise the value is a theme name; one the current theme lacks gives a null icon.
    return QIcon::hasThemeIcon(icon) ? QIcon::fromTheme(icon) : QIcon();
}

StartupAppIcon::StartupAppIcon(design::Kit& kit, AppIconCache& icons, StartupItem item, double size,
                               QWidget* parent)
    : KitWidget(kit, parent), icons_(&icons), item_(std::move(item)), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    resolveIcon();
}

void StartupAppIcon::setItem(StartupItem item) {
    item_ = std::move(item);
    resolveIcon();
    update();
}

void StartupAppIcon::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void StartupAppIcon::resolveIcon() {
    // An item with no app path gets a null icon, so its tile shows the monogram.
    icon_ = item_.appURL ? icons_->iconFor(*item_.appURL) : QIcon();
}

QString StartupAppIcon::monogram(const QString& displayName) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, displayName);
    // The first boundary after the start ends the first grapheme, so a letter with a combining
    // accent stays whole; an empty name has no such boundary and gives an empty monogram.
    const qsizetype end = graphemes.toNextBoundary();
    return end <= 0 ? QString() : displayName.left(end);
}

QSize StartupAppIcon::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void StartupAppIcon::paint(QPainter& p, design::Kit& kit, const QIcon& icon,
                           const QString& displayName, const QRectF& tile, int logicalDpiY,
                           double devicePixelRatio) {
    // Save and restore keep the clip and render hints from leaking into whatever the caller draws
    // next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = design::continuousRoundedRect(tile, kCornerRadius);
    p.setClipPath(shape, Qt::IntersectClip);
    if (!icon.isNull()) {
        // The pixmap is asked for at device pixels: a tile 32 wide at ratio 2.0 asks for 64 × 64,
        // then is drawn scaled into the tile.
        const int px = static_cast<int>(std::ceil(tile.width() * devicePixelRatio));
        const QPixmap pixmap = icon.pixmap(QSize(px, px), devicePixelRatio);
        p.drawPixmap(tile, pixmap, QRectF(pixmap.rect()));
    } else {
        p.fillPath(shape, VelmoTheme::teal.at(0.2).toQColor());
        p.setFont(kit.fonts.fraunces(17, design::Weight::regular, logicalDpiY));
        p.setPen(VelmoTheme::tealDeep.toQColor());
        p.drawText(tile, Qt::AlignCenter, monogram(displayName));
    }
    p.restore();
}

void StartupAppIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(opacity_);
    paint(p, kit(), icon_, QString::fromStdString(item_.displayName), QRectF(0, 0, size_, size_),
          logicalDpiY(), devicePixelRatioF());
}

} // namespace velmo::startup
