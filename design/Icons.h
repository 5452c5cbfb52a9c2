#pragma once

#include "design/Fonts.h"
#include "design/values/Color.h"

#include <QIcon>
#include <QImage>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace velmo::design {

// The symbols the interface names ("chevron.right", "gearshape", ...), drawn from bundled SVG
// icons, tinted and cached per name, weight, size, colour and device pixel ratio.
class IconBook {
public:
    IconBook();
    IconBook(const IconBook&) = delete;
    IconBook& operator=(const IconBook&) = delete;

    // The resource path of a symbol at a weight (light, regular or bold cut), or none.
    static std::optional<QString> resourcePath(std::string_view symbol, Weight weight);
    // Every symbol name the interface uses.
    static const std::vector<std::string_view>& symbolNames();

    // The symbol's side in pixels when drawn at font size `px`.
    static double glyphSide(double px);

    // The symbol drawn in `color` on a transparent square of glyphSide(px) logical pixels.
    // A name without an icon gives a null image.
    QImage render(std::string_view symbol, Weight weight, double px, const Color& color,
                  double devicePixelRatio = 1.0) const;

    std::size_t cachedCount() const { return cache_.size(); }
    static constexpr std::size_t kMaxEntries = 512;

    // The app's own icon (the twelve-tick dial), for the window icon and AppMark.
    static QIcon appIcon();

private:
    using Key = std::tuple<std::string, int, int, unsigned, int>;
    mutable std::map<Key, QImage> cache_;
};

} // namespace velmo::design
