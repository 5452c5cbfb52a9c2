#include "app/PopoverHost.h"
#include "platform/fake/FakeCompositor.h"
#include "platform/fake/FakeStatusItemHost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace velmo;

namespace {

// The popover's window follows the compositor as it is at each show: a compositor that starts or
// stops between two shows must not leave a black-cornered opaque window or a translucent one
// nobody blends.
TEST(PopoverHost, TranslucentOnlyWhileACompositorRunsAtTheShowAndShapedAlways) {
    platform::FakeStatusItemHost tray;
    platform::FakeCompositor compositor;
    app::PopoverHost host(tray, compositor, [](const char*) { return std::nullopt; });
    std::vector<bool> told;
    host.setCompositorHandler([&](bool translucent) { told.push_back(translucent); });
    const QSize size(270, 240);
    const auto cornerCut = [&] {
        const QRegion mask = host.widget()->mask();
        return !mask.isEmpty() && !mask.contains(QPoint(0, 0)) &&
               mask.contains(QPoint(size.width() / 2, size.height() / 2)) &&
               mask.contains(QPoint(size.width() / 2, 0));
    };
    const auto alpha = [&] { return host.widget()->windowHandle()->requestedFormat().hasAlpha(); };

    struct Step {
        bool compositorRunning;
        bool wantTranslucent;
    };
    for (const Step step :
         {Step{false, false}, Step{true, true}, Step{true, true}, Step{false, false}}) {
        compositor.isRunning = step.compositorRunning;
        host.open(size);
        ASSERT_TRUE(host.isShown());
        EXPECT_EQ(host.translucent(), step.wantTranslucent);
        EXPECT_EQ(host.widget()->testAttribute(Qt::WA_TranslucentBackground), step.wantTranslucent);
        // The alpha channel is fixed when the native window is made (the X server's visual
        // shows it; offscreen only the request can be seen).
        EXPECT_EQ(alpha(), step.wantTranslucent);
        // Translucent or not, the window keeps its rounded shape.
        EXPECT_TRUE(cornerCut());
        host.close();
        EXPECT_FALSE(host.isShown());
    }
    EXPECT_EQ(told, (std::vector<bool>{false, true, true, false}));
}

// The gear brings the settings window forward while the popover still rolls up, and Qt passes
// over a change of focus while a popup is open: once the popover has closed, the window that holds
// the focus counts as the active one, as it does for the desktop.
TEST(PopoverHost, AWindowFocusedWhileThePopoverRolledUpIsActiveOnceItHasClosed) {
    platform::FakeStatusItemHost tray;
    platform::FakeCompositor compositor;
    app::PopoverHost host(tray, compositor, [](const char*) { return std::nullopt; });
    QWidget settings;
    settings.resize(300, 200);
    host.open(QSize(270, 240));
    QCoreApplication::processEvents();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);

    settings.show();
    settings.activateWindow();
    QCoreApplication::processEvents();
    if (QGuiApplication::focusWindow() != settings.windowHandle()) {
        GTEST_SKIP() << "the platform gave the settings window no focus";
    }
    ASSERT_FALSE(settings.isActiveWindow()) << "Qt takes no activation while a popup is open";

    host.close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(settings.isActiveWindow());
}

// The choreography must hear of every way the window goes that it did not ask for, or it would
// still think it open (or rolling up) and take the next click for a close. The toolkit's hides are
// told, once each; the host's own close is not.
TEST(PopoverHost, TheToolkitsHideIsToldAndItsOwnCloseIsNot) {
    platform::FakeStatusItemHost tray;
    platform::FakeCompositor compositor;
    app::PopoverHost host(tray, compositor, [](const char*) { return std::nullopt; });
    int hides = 0;
    int closeRequests = 0;
    host.setHiddenHandler([&] { ++hides; });
    host.setCloseRequestHandler([&] { ++closeRequests; });

    host.open(QSize(270, 240));
    host.widget()->hide();
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(host.isShown());

    host.open(QSize(270, 240));
    host.widget()->close(); // refused: a close request, not a hide
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(host.isShown());
    host.close();
    EXPECT_FALSE(host.isShown());
    EXPECT_EQ(hides, 1);
}

} // namespace
