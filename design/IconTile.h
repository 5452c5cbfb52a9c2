#pragma once

#include "design/Kit.h"

#include <array>
#include <string>

namespace velmo::design {

enum class IconTileKind { positive, warm, ink };

// The rounded tile with a symbol that heads every settings row.
class IconTile final : public KitWidget {
public:
    struct Palette {
        std::array<Color, 3> fill; // from the gradient centre outward
        Color border;
        Color glyph;
        Color glow;

        bool operator==(const Palette&) const = default;
    };

    IconTile(Kit& kit, std::string systemName, IconTileKind kind, double size,
             QWidget* parent = nullptr);

    static Palette palette(IconTileKind kind, bool isDark);
    // Draws a tile of `size` centred in `frame` (rows draw their tile this way).
    static void paint(QPainter& p, Kit& kit, const QRectF& frame, const std::string& systemName,
                      IconTileKind kind, bool isDark);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string systemName_;
    IconTileKind kind_;
    double size_;
};

} // namespace velmo::design
