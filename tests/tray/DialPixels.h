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
constexpr Rgba kGreenLight{46, 122, 77, 255};   // (0.18, 0.478, 0.302)
constexpr Rgba kOrangeLight{210, 128, 37, 255}; // (0.824, 0.502, 0.145)
constexpr Rgba kRedLight{200, 56, 40, 255};     // (0.784, 0.22, 0.157)
constexpr Rgba kTealDeep{61, 118, 114, 255};    // (0.239, 0.463, 0.447)
constexpr Rgba kEmptyLight{0, 0, 0, 56};        // black at 0.22
constexpr Rgba kEmptyDimmed{0, 0, 0, 41};       // black at 0.16
constexpr Rgba kEmptyDark{255, 255, 255, 217};  // white at 0.85

inline Rgba at(Rgba c, double alpha) {
    return {c.r, c.g, c.b, static_cast<int>(std::lround(alpha * 255))};
}

// Pixels fully inside each tick of the 2× image (40 × 40, centre 20, ticks from 10.8 to 16.92
// px out, 3.6 px wide when filled and 2.52 when empty), found by hand: the pixel nearest the
// tick's middle whose every point is within 1.26 px of the tick's axis.
constexpr QPoint kTick2x[12] = {{19, 6},  {27, 7},  {32, 12}, {33, 19}, {32, 27}, {27, 32},
                                {19, 33}, {12, 32}, {7, 27},  {6, 19},  {7, 12},  {12, 7}};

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
