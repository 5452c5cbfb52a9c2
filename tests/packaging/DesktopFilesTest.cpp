#include "desktopentry/DesktopEntries.h"
#include "tests/support/TempDir.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <cmath>
#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

using velmo::test::readAll;

const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

std::string renderedIcon(int size) {
    return VELMO_BINARY_DIR "/packaging/icons/hicolor/" + std::to_string(size) + "x" +
           std::to_string(size) + "/apps/com.qv.velmo.png";
}

// The drawing's face: a vertical gradient from #7ed1cd to #3d7672 over the rounded square that
// spans 24..488 of the 512-unit view box.
QColor faceAt(double y) {
    const double t = (y - 24.0) / 464.0;
    const auto mix = [t](int a, int b) { return static_cast<float>(a + t * (b - a)); };
    return QColor::fromRgbF(mix(0x7e, 0x3d) / 255.0F, mix(0xd1, 0x76) / 255.0F,
                            mix(0xcd, 0x72) / 255.0F);
}

// White laid over `below` at the given opacity.
QColor whiteOver(const QColor& below, double opacity) {
    const auto over = [opacity](double c) { return static_cast<float>(c + opacity * (1.0 - c)); };
    return QColor::fromRgbF(over(below.redF()), over(below.greenF()), over(below.blueF()));
}

// Where the centre of pixel `p` of an icon `size` pixels wide falls in the view box.
double viewBoxAt(int p, int size) {
    return (p + 0.5) * 512.0 / size;
}

::testing::AssertionResult pixelIs(const QImage& image, int x, int y, const QColor& expected) {
    const QColor got = image.pixelColor(x, y);
    const bool close = got.alpha() == 255 && std::abs(got.red() - expected.red()) <= 2 &&
                       std::abs(got.green() - expected.green()) <= 2 &&
                       std::abs(got.blue() - expected.blue()) <= 2;
    if (close) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << got.name(QColor::HexArgb).toStdString()
           << ", expected " << expected.name().toStdString();
}

std::string firstMatch(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

} // namespace

// Each size is the drawing itself, scaled: a transparent corner, the face's gradient under the
// centre's soft disc, a bright tick at the top and a dim one at the left (where a size is large
// enough for a tick to cover a whole pixel).
TEST(AppIcon, EverySizeIsTheDrawingAtThatSize) {
    for (const int size : kIconSizes) {
        SCOPED_TRACE(size);
        const QImage image(QString::fromStdString(renderedIcon(size)));
        ASSERT_FALSE(image.isNull()) << renderedIcon(size);
        ASSERT_EQ(image.width(), size);
        ASSERT_EQ(image.height(), size);
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(size - 1, size - 1).alpha(), 0);

        const int middle = size / 2;
        EXPECT_TRUE(
            pixelIs(image, middle, middle, whiteOver(faceAt(viewBoxAt(middle, size)), 0.16)));
        if (size >= 64) {
            const int tick = 84 * size / 512; // the ticks run from 60 to 108 units in from an edge
            EXPECT_TRUE(pixelIs(image, middle, tick, Qt::white));
            EXPECT_TRUE(
                pixelIs(image, tick, middle, whiteOver(faceAt(viewBoxAt(middle, size)), 0.38)));
        }
    }
}

// The menu finds the entry by its file name, the metadata by the entry, the entry the icon by its
// name and the program on the PATH.
TEST(DesktopFiles, TheyNameEachOtherAndTheInstalledApp) {
    const auto entry = velmo::desktopentry::parseDesktopEntry(
        readAll(VELMO_SOURCE_DIR "/packaging/desktop/com.qv.velmo.desktop"));
    ASSERT_TRUE(entry.has_value());
    const std::string appExe = VELMO_APP_EXE;
    EXPECT_EQ(velmo::desktopentry::execProgram(entry->exec), appExe.substr(appExe.rfind('/') + 1));
    EXPECT_EQ(appExe.substr(0, appExe.rfind('/')), "/usr/bin") << "not on the PATH";
    EXPECT_EQ(
        QImage(QString::fromStdString(VELMO_BINARY_DIR "/packaging/icons/hicolor/48x48/apps/" +
                                      entry->icon + ".png"))
            .width(),
        48)
        << entry->icon;

    const auto metainfo = readAll(VELMO_SOURCE_DIR "/packaging/desktop/com.qv.velmo.metainfo.xml");
    EXPECT_EQ(firstMatch(metainfo, R"(<launchable type="desktop-id">([^<]*)</launchable>)"),
              "com.qv.velmo.desktop");
    EXPECT_EQ(firstMatch(metainfo, R"(<id>([^<]*)</id>)"), "com.qv.velmo");
    EXPECT_EQ(firstMatch(metainfo, R"(<binary>([^<]*)</binary>)"),
              velmo::desktopentry::execProgram(entry->exec));
}

// A release bumps the project's version; the package, the metadata and the manual must follow.
TEST(DesktopFiles, EveryFileCarriesTheProjectsVersion) {
    const std::string version = VELMO_PROJECT_VERSION;
    EXPECT_EQ(firstMatch(readAll(VELMO_SOURCE_DIR "/debian/changelog"), R"(^velmo \(([^)]*)\))"),
              version);
    EXPECT_EQ(firstMatch(readAll(VELMO_SOURCE_DIR "/packaging/desktop/com.qv.velmo.metainfo.xml"),
                         R"re(<release version="([^"]*)")re"),
              version);
    EXPECT_EQ(
        firstMatch(readAll(VELMO_SOURCE_DIR "/packaging/man/velmo.1"), R"re("Velmo ([^"]*)")re"),
        version);
    EXPECT_EQ(std::string(VELMO_VERSION), version);
}
