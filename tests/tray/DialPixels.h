#pragma once

#include <QDir>
#include <QImage>
#include <QPoint>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

// Reading the tray dial's ticks back from its rendered image.
namespace velmo::test {

struct Rgba {
    int r, g, b, a;
};

// Expected colours, worked out from the sRGB components × 255.
constexpr Rgba kGreenLight{46, 122, 77, 255};        // (0.18, 0.478, 0.302)
constexpr Rgba kOrangeLight{210, 128, 37, 255};      // (0.824, 0.502, 0.145)
constexpr Rgba kRedLight{200, 56, 40, 255};          // (0.784, 0.22, 0.157)
constexpr Rgba kTealDeep{61, 118, 114, 255};         // (0.239, 0.463, 0.447)
constexpr Rgba kGreenDark{76, 163, 109, 255};        // (0.298, 0.639, 0.427)
constexpr Rgba kOrangeDark{217, 121, 29, 255};       // (0.851, 0.475, 0.114)
constexpr Rgba kRedDark{230, 60, 40, 255};           // (0.902, 0.235, 0.157)
constexpr Rgba kTealDark{97, 151, 147, 255};         // (0.38, 0.592, 0.576)
constexpr Rgba kEmptyLight{120, 120, 120, 112};      // grey 0.47 at 0.44
constexpr Rgba kEmptyDimmed{128, 128, 128, 89};      // grey 0.5 at 0.35
constexpr Rgba kEmptyDark{181, 181, 181, 176};       // grey 0.71 at 0.69
constexpr Rgba kEmptyDarkDimmed{163, 163, 163, 125}; // grey 0.64 at 0.49

inline Rgba at(Rgba c, double alpha) {
    return {c.r, c.g, c.b, static_cast<int>(std::lround(alpha * 255))};
}

// Pixels fully inside each tick of the 2× image (40 × 40, ticks from 10.8 to 16.92 px out; on the
// pixel grid the filled ones are 4 px wide about the centre (20, 20) and the track 3 px wide about
// (20.5, 20.5)), found by hand: a pixel near the tick's middle that both strokes cover whole.
constexpr QPoint kTick2x[12] = {{19, 6},  {27, 7},  {32, 13}, {33, 19}, {32, 27}, {27, 32},
                                {19, 33}, {13, 32}, {7, 27},  {6, 19},  {7, 12},  {12, 7}};

inline void saveDial(const QImage& image, const std::string& folder, const std::string& name) {
    QDir().mkpath(QString::fromStdString(folder));
    image.save(QString::fromStdString(folder + "/" + name + ".png"));
}

inline void expectPixel(const QImage& image, QPoint p, Rgba want, const char* what) {
    const QColor c = image.pixelColor(p);
    const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    EXPECT_TRUE(near(c.red(), want.r) && near(c.green(), want.g) && near(c.blue(), want.b) &&
                near(c.alpha(), want.a))
        << what << " at (" << p.x() << "," << p.y() << "): got " << c.red() << "," << c.green()
        << "," << c.blue() << "," << c.alpha() << " want " << want.r << "," << want.g << ","
        << want.b << "," << want.a;
}

} // namespace velmo::test
