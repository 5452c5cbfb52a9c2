#pragma once

#include "design/Kit.h"
#include "startup/StartupItem.h"

#include <QIcon>
#include <map>
#include <string>

namespace velmo::startup {

// The icons of the apps startup items belong to, read from each app entry's `Icon` key (a theme
// name or an absolute file) once per entry path.
class AppIconCache {
public:
    // The entry's icon; null when the entry cannot be read, names no icon, or the icon is
    // neither in the theme nor a readable file.
    QIcon iconFor(const std::string& entryPath);
    std::size_t size() const { return cache_.size(); }

    // Larger files are not app entries.
    static constexpr qint64 kMaxEntryBytes = 256 * 1024;

private:
    static QIcon load(const std::string& entryPath);
    std::map<std::string, QIcon> cache_;
};

// The square tile at the head of a startup-app row: the app's own icon, else a teal monogram of
// the item's name.
class StartupAppIcon final : public design::KitWidget {
public:
    StartupAppIcon(design::Kit& kit, AppIconCache& icons, StartupItem item, double size,
                   QWidget* parent = nullptr);

    void setItem(StartupItem item);
    // A leftover's icon is faded.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }
    // True when the tile shows the app's icon rather than the monogram.
    bool showsAppIcon() const { return !icon_.isNull(); }

    // The first character (grapheme) of the name as written; empty for an empty name.
    static QString monogram(const QString& displayName);
    // Draws a tile into `tile`: `icon` when it is not null, else the monogram of `displayName`
    // (rows draw their icon this way, so it stays out of what accessibility reads).
    static void paint(QPainter& p, design::Kit& kit, const QIcon& icon, const QString& displayName,
                      const QRectF& tile, int logicalDpiY, double devicePixelRatio);

    static constexpr double kCornerRadius = 8;
    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void resolveIcon();

    AppIconCache* icons_;
    StartupItem item_;
    double size_;
    double opacity_ = 1.0;
    QIcon icon_;
};

} // namespace velmo::startup
