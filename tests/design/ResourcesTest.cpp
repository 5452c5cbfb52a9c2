#include "design/Fonts.h"
#include "design/Icons.h"
#include "tests/design/KitFixture.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QSvgRenderer>

namespace velmo::design {
namespace {

using testing::KitFixture;

struct FaceCase {
    const char* name;
    const char* family;
    int weight;
    bool italic;
};

TEST_F(KitFixture, EveryBundledFaceLoadsWithItsOwnFamilyAndWeight) {
    const FaceCase faces[] = {
        {"Geist-Regular", "Geist", 400, false},
        {"Geist-Medium", "Geist", 500, false},
        {"Geist-SemiBold", "Geist", 600, false},
        {"Fraunces9pt-Light", "Fraunces", 300, false},
        {"Fraunces9pt-Regular", "Fraunces", 400, false},
        {"Fraunces9pt-Italic", "Fraunces", 400, true},
        {"Fraunces9pt-LightItalic", "Fraunces", 300, true},
        {"Keycaps", "DejaVu Sans Mono", 400, false},
    };
    for (const auto& c : faces) {
        SCOPED_TRACE(c.name);
        const auto face = kit.fonts.face(c.name);
        ASSERT_TRUE(face.has_value());
        // The face actually resolved for a font of it is that file's, not a substitute.
        const QFont font = kit.fonts.font(c.name, 13, 96);
        const QFontInfo info(font);
        EXPECT_TRUE(info.family().startsWith(QString::fromUtf8(c.family)))
            << info.family().toStdString();
        EXPECT_EQ(info.styleName(), face->style);
        EXPECT_EQ(info.weight(), c.weight);
        EXPECT_EQ(info.italic(), c.italic);
        EXPECT_EQ(QRawFont::fromFont(font).styleName(), face->style);
    }
}

TEST_F(KitFixture, GeistAndFrauncesPickTheirFacesByWeight) {
    EXPECT_EQ(FontBook::geistFaceName(Weight::bold), "Geist-SemiBold");
    EXPECT_EQ(FontBook::geistFaceName(Weight::black), "Geist-SemiBold");
    EXPECT_EQ(FontBook::geistFaceName(Weight::semibold), "Geist-SemiBold");
    EXPECT_EQ(FontBook::geistFaceName(Weight::medium), "Geist-Medium");
    EXPECT_EQ(FontBook::geistFaceName(Weight::light), "Geist-Regular");
    EXPECT_EQ(FontBook::geistFaceName(Weight::ultraLight), "Geist-Regular");
    EXPECT_EQ(FontBook::frauncesFaceName(Weight::light), "Fraunces9pt-Light");
    EXPECT_EQ(FontBook::frauncesFaceName(Weight::bold), "Fraunces9pt-Regular");
    // Geist at 13 points bold is drawn with the semibold file, never a synthesised bold.
    const QFontInfo bold(kit.fonts.geist(13, Weight::bold, 96));
    EXPECT_EQ(bold.weight(), 600);
}

TEST_F(KitFixture, SizesAreLogicalPixels) {
    // 13 px at 96 dpi is 9.75 pt; at 144 dpi 6.5 pt: the same 13 px either way.
    EXPECT_DOUBLE_EQ(kit.fonts.geist(13, Weight::regular, 96).pointSizeF(), 9.75);
    EXPECT_DOUBLE_EQ(kit.fonts.geist(13, Weight::regular, 144).pointSizeF(), 6.5);
}

TEST_F(KitFixture, EverySymbolTheInterfaceNamesHasAnIconInEveryWeight) {
    for (auto name : IconBook::symbolNames()) {
        for (auto w : {Weight::light, Weight::regular, Weight::semibold, Weight::bold}) {
            const auto path = IconBook::resourcePath(name, w);
            ASSERT_TRUE(path.has_value()) << name;
            QSvgRenderer svg(*path);
            EXPECT_TRUE(svg.isValid()) << name;
        }
    }
    EXPECT_FALSE(IconBook::resourcePath("no.such.symbol", Weight::regular).has_value());
    EXPECT_TRUE(kit.icons.render("no.such.symbol", Weight::regular, 13, VelmoTheme::ink).isNull());
}

TEST_F(KitFixture, IconsAreTintedAndCached) {
    const QImage img = kit.icons.render("checkmark", Weight::bold, 40, VelmoTheme::tealDeep);
    ASSERT_FALSE(img.isNull());
    int inked = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() == 255) {
                ++inked;
                // tealDeep (0.239, 0.463, 0.447) in 8 bits.
                EXPECT_NEAR(c.red(), 61, 2);
                EXPECT_NEAR(c.green(), 118, 2);
                EXPECT_NEAR(c.blue(), 114, 2);
            }
        }
    }
    EXPECT_GT(inked, 50);
    const auto cached = kit.icons.cachedCount();
    kit.icons.render("checkmark", Weight::bold, 40, VelmoTheme::tealDeep);
    EXPECT_EQ(kit.icons.cachedCount(), cached);
}

TEST_F(KitFixture, TheAppIconLoads) {
    const QIcon icon = IconBook::appIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage img = icon.pixmap(64, 64).toImage();
    ASSERT_FALSE(img.isNull());
    // The dial's face in the middle of the mark is teal, not empty.
    EXPECT_GT(img.pixelColor(32, 10).alpha(), 200);
}

} // namespace
} // namespace velmo::design
