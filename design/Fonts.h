#pragma once

#include <QFont>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::design {

// The weights a caller may ask for; a face is chosen by weight, never synthesised.
enum class Weight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

class FontBook;

// A face and a size in logical pixels, turned into a font for the device it is drawn on.
struct FaceSize {
    std::string face;
    double px = 13;

    static FaceSize geist(double px, Weight weight);
    static FaceSize fraunces(double px, Weight weight);
    bool operator==(const FaceSize&) const = default;
};

// The bundled faces, loaded once from the resource. A face is addressed by its PostScript-style
// name ("Geist-Medium", "Fraunces9pt-Italic"); families and styles come from the loaded files.
class FontBook {
public:
    struct Face {
        QString family;
        QString style;
        int weight = 400;
        bool italic = false;
    };

    FontBook();
    FontBook(const FontBook&) = delete;
    FontBook& operator=(const FontBook&) = delete;

    // The loaded face, or none when its file did not load.
    std::optional<Face> face(std::string_view name) const;

    // `px` is the size in logical pixels; `logicalDpiY` that of the device it is drawn on.
    // A missing face falls back to the application's default family at that size.
    QFont font(std::string_view faceName, double px, int logicalDpiY) const;
    QFont font(const FaceSize& face, int logicalDpiY) const {
        return font(face.face, face.px, logicalDpiY);
    }
    QFont geist(double px, Weight weight, int logicalDpiY) const;
    QFont fraunces(double px, Weight weight, int logicalDpiY) const;
    // The monospaced face of key caps, which carries the modifier glyphs.
    QFont keycap(double px, int logicalDpiY) const;

    static std::string_view geistFaceName(Weight weight);
    static std::string_view frauncesFaceName(Weight weight);

private:
    std::map<std::string, Face, std::less<>> faces_;
};

} // namespace velmo::design
