#include "design/Fonts.h"
#include "design/Resources.h"

#include "runtime/Log.h"

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QStringList>
#include <array>

// Resources of a static library must be registered by name from the global namespace.
void velmoInitDesignResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(design);
        return true;
    }();
    (void)done;
}

namespace velmo::design {

namespace {

struct FaceFile {
    std::string_view name;
    const char* resource;
};

constexpr std::array<FaceFile, 8> kFaceFiles{{
    {"Geist-Regular", ":/velmo/fonts/Geist-Regular.ttf"},
    {"Geist-Medium", ":/velmo/fonts/Geist-Medium.ttf"},
    {"Geist-SemiBold", ":/velmo/fonts/Geist-SemiBold.ttf"},
    {"Fraunces9pt-Light", ":/velmo/fonts/Fraunces-Light.ttf"},
    {"Fraunces9pt-Regular", ":/velmo/fonts/Fraunces-Regular.ttf"},
    {"Fraunces9pt-Italic", ":/velmo/fonts/Fraunces-Italic.ttf"},
    {"Fraunces9pt-LightItalic", ":/velmo/fonts/Fraunces-LightItalic.ttf"},
    {"Keycaps", ":/velmo/fonts/DejaVuSansMono-Keycaps.ttf"},
}};

} // namespace

FontBook::FontBook() {
    velmoInitDesignResources();
    for (const auto& file : kFaceFiles) {
        QFile f(QString::fromUtf8(file.resource));
        const QByteArray data = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
        const QStringList families =
            id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
        const QRawFont raw(data, 12);
        if (families.isEmpty() || !raw.isValid()) {
            runtime::Log::warning(runtime::logcat::app,
                                  std::string("font face did not load: ") + std::string(file.name));
            continue;
        }
        // The file's own style and weight, so a font asks for exactly this face.
        const QString& family = families.first();
        const QString style = raw.styleName();
        faces_.emplace(std::string(file.name),
                       Face{family, style, QFontDatabase::weight(family, style),
                            QFontDatabase::italic(family, style)});
    }
}

std::optional<FontBook::Face> FontBook::face(std::string_view name) const {
    if (auto it = faces_.find(name); it != faces_.end()) {
        return it->second;
    }
    return std::nullopt;
}

QFont FontBook::font(std::string_view faceName, double px, int logicalDpiY) const {
    QFont f;
    if (auto face = this->face(faceName)) {
        f = QFont(face->family);
        f.setStyleName(face->style);
        f.setWeight(static_cast<QFont::Weight>(face->weight));
        f.setItalic(face->italic);
    }
    f.setPointSizeF(px * 72.0 / (logicalDpiY > 0 ? logicalDpiY : 96));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont FontBook::geist(double px, Weight weight, int logicalDpiY) const {
    return font(geistFaceName(weight), px, logicalDpiY);
}

QFont FontBook::fraunces(double px, Weight weight, int logicalDpiY) const {
    return font(frauncesFaceName(weight), px, logicalDpiY);
}

QFont FontBook::keycap(double px, int logicalDpiY) const {
    return font("Keycaps", px, logicalDpiY);
}

FaceSize FaceSize::geist(double px, Weight weight) {
    return {std::string(FontBook::geistFaceName(weight)), px};
}

FaceSize FaceSize::fraunces(double px, Weight weight) {
    return {std::string(FontBook::frauncesFaceName(weight)), px};
}

std::string_view FontBook::geistFaceName(Weight weight) {
    switch (weight) {
    case Weight::semibold:
    case Weight::bold:
    case Weight::heavy:
    case Weight::black:
        return "Geist-SemiBold";
    case Weight::medium:
        return "Geist-Medium";
    default:
        return "Geist-Regular";
    }
}

std::string_view FontBook::frauncesFaceName(Weight weight) {
    return weight == Weight::light ? "Fraunces9pt-Light" : "Fraunces9pt-Regular";
}

} // namespace velmo::design
