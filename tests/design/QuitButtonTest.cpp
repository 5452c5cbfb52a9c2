#include "design/QuitButton.h"
#include "tests/design/KitFixture.h"

#include <QTest>

namespace velmo::design {
namespace {

using testing::pixelNear;

using QuitButtonTest = testing::KitFixture;

TEST_F(QuitButtonTest, BorderFirmsUpUnderThePointer) {
    QuitButton quit(kit, QStringLiteral("Quit Velmo"), [] {});
    EXPECT_EQ(quit.borderColor(), VelmoTheme::warmShadow);
    quit.setHovered(true);
    EXPECT_EQ(quit.borderColor(), VelmoTheme::inkFaint);
    useLook(true);
    EXPECT_EQ(quit.borderColor(), Color::white(0.22));
    quit.setHovered(false);
    EXPECT_EQ(quit.borderColor(), Color::white(0.14));
}

// The capsule starts one point in and its ends are half circles, so (2, 2) is outside it; (w/2, 3)
// is inside, below the stroke (which lies within 2 points of the top, pressed or not) and above
// the title.
TEST_F(QuitButtonTest, CapsuleFillAtRestAndPressed) {
    QuitButton quit(kit, QStringLiteral("Quit Velmo"), [] {});
    quit.show();
    const int mid = quit.width() / 2;

    const Looks rest = renderInBothLooks(quit, "quit");
    EXPECT_TRUE(pixelNear(rest.light, 2, 2, 255, 255, 255));
    EXPECT_TRUE(pixelNear(rest.light, mid, 3, 255, 255, 255)); // white 0.42 over white
    EXPECT_TRUE(pixelNear(rest.dark, 2, 2, 26, 26, 26));
    EXPECT_TRUE(pixelNear(rest.dark, mid, 3, 35, 35, 35)); // white 0.04 over grey 0.1

    QTest::mousePress(&quit, Qt::LeftButton, {}, quit.rect().center());
    ASSERT_TRUE(quit.pressed());
    quit.setHovered(true);
    const Looks pressed = renderInBothLooks(quit, "quit-pressed");
    EXPECT_TRUE(pixelNear(pressed.light, mid, 3, 255, 255, 255)); // white 0.7 over white
    EXPECT_TRUE(pixelNear(pressed.dark, 2, 2, 26, 26, 26));
    EXPECT_TRUE(pixelNear(pressed.dark, mid, 3, 44, 44, 44)); // white 0.08 over grey 0.1
    QTest::mouseRelease(&quit, Qt::LeftButton, {}, quit.rect().center());
    EXPECT_FALSE(quit.pressed());
}

} // namespace
} // namespace velmo::design
