// The recorder under a real X server: keys come from the XTEST extension, through the window
// manager and Qt's xcb backend, as a person's key presses would.
#include "design/HotkeyRow.h"
#include "tests/design/KitFixture.h"

#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>

namespace {
// Chosen before the test main builds the application: this program needs the X server.
const bool kUsesX11 = [] {
    if (std::getenv("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    return true;
}();
} // namespace

namespace velmo::design {
namespace {

struct Gate final : core::HotkeyRecordingGate {
    int suspended = 0;
    int resumed = 0;
    void suspendForRecording() override { ++suspended; }
    void resumeAfterRecording() override { ++resumed; }
};

using HotkeyRowDesktopTest = testing::KitFixture;

bool sendKeys(const char* keys) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) {
        return false;
    }
    return QProcess::execute(xdotool, {QStringLiteral("key"), QString::fromLatin1(keys)}) == 0;
}

TEST_F(HotkeyRowDesktopTest, RecordsControlAltKFromTheKeyboard) {
    (void)kUsesX11;
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server";
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        GTEST_SKIP() << "needs xdotool";
    }
    Gate gate;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    auto* row =
        new HotkeyRow(kit, "keyboard", IconTileKind::positive, QStringLiteral("Global hotkey"),
                      std::nullopt, QStringLiteral("opt+shift+C"), &gate);
    QString written;
    row->setOnComboChanged([&](const QString& c) { written = c; });
    layout->addWidget(field);
    layout->addWidget(row);
    window.resize(420, 140);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    field->setFocus();

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, row->height() / 2));
    ASSERT_TRUE(row->isRecording());

    // A plain key first: consumed, typed nowhere.
    ASSERT_TRUE(sendKeys("a"));
    QTest::qWait(300);
    EXPECT_TRUE(row->isRecording());
    EXPECT_TRUE(field->text().isEmpty());

    ASSERT_TRUE(sendKeys("ctrl+alt+k"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !row->isRecording(); }, 5000));
    EXPECT_EQ(written, "ctrl+opt+K");
    EXPECT_EQ(row->combo(), "ctrl+opt+K");
    EXPECT_EQ(gate.suspended, 1);
    EXPECT_EQ(gate.resumed, 1);

    // Afterwards the keyboard belongs to the window again (the click gave the row focus).
    field->setFocus();
    ASSERT_TRUE(sendKeys("b"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == "b"; }, 5000));
}

} // namespace
} // namespace velmo::design
