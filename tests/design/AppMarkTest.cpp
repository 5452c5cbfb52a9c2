#include "design/AppMark.h"
#include "tests/design/KitFixture.h"

#include <QApplication>

namespace velmo::design {
namespace {

using testing::pixelNear;

using AppMarkTest = testing::KitFixture;

TEST_F(AppMarkTest, IsEmptyWithoutAnIconAndDrawsTheIconWithOne) {
    const QIcon saved = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon());
    AppMark mark(kit, 64);
    EXPECT_EQ(mark.size(), QSize(64, 64));
    const Looks empty = renderInBothLooks(mark, "appmark-empty");
    EXPECT_TRUE(pixelNear(empty.light, 32, 32, 255, 255, 255));
    EXPECT_TRUE(pixelNear(empty.dark, 32, 32, 26, 26, 26)); // grey 0.1: the backdrop alone

    QApplication::setWindowIcon(IconBook::appIcon());
    const Looks drawn = renderInBothLooks(mark, "appmark");
    // Between two ticks the dial's face is teal: green well above red.
    const QColor face = drawn.light.pixelColor(20, 20);
    EXPECT_GT(face.green(), face.red() + 40);
    // (20.5, 20.5) is (164, 164) of the 512-point drawing, clear of the ticks and the centre
    // disc: the face's gradient at (164 - 24) / 464 = 0.302 from #7ed1cd to #3d7672. The icon
    // is opaque there, so both looks show the same colour.
    EXPECT_TRUE(pixelNear(drawn.light, 20, 20, 106, 182, 178));
    EXPECT_TRUE(pixelNear(drawn.dark, 20, 20, 106, 182, 178));
    QApplication::setWindowIcon(saved);
}

} // namespace
} // namespace velmo::design
