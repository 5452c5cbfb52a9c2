/*
 * Tests the settings window controller over a notification center in virtual time. The fixture's
 * factory records the tab of each view it builds, and a subscription records each tab-switch
 * payload the center delivers. A first show builds the window on its tab. A show while that window
 * exists posts a switch instead of building. A close drops the window, so the next show builds
 * anew.
 */
#include "app/SettingsWindowController.h"
#include "core/NotificationNames.h"
#include "runtime/ManualScheduler.h"
#include "runtime/NotificationCenter.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <vector>

using namespace velmo;
using core::VelmoSettingsTab;

namespace {

struct SettingsWindow : ::testing::Test {
    runtime::ManualScheduler sched;
    runtime::NotificationCenter center{sched};
    std::vector<VelmoSettingsTab> built;    // the tab of each view the factory made
    std::vector<VelmoSettingsTab> switches; // "SwitchVelmoSettingsTab" payloads
    runtime::Subscription sub = center.observe<VelmoSettingsTab>(
        core::kSwitchVelmoSettingsTab,
        [this](const VelmoSettingsTab& t) { switches.push_back(t); });
    // The factory hands back a plain label, so these tests check the window's reuse and framing,
    // not the settings view inside it.
    app::SettingsWindowController controller{center, [this](VelmoSettingsTab tab) {
                                                 built.push_back(tab);
                                                 return std::make_unique<QLabel>("view");
                                             }};
};

TEST_F(SettingsWindow, TwoShowsMakeOneWindowAndOneTabSwitch) {
    controller.show(VelmoSettingsTab::general);
    QWidget* first = controller.window();
    ASSERT_NE(first, nullptr);
    controller.show(VelmoSettingsTab::screen);
    // The center was built on the scheduler, so pending work is run before the test reads what the
    // subscription collected.
    sched.runPending();

    EXPECT_EQ(controller.window(), first);
    EXPECT_EQ(built, std::vector<VelmoSettingsTab>{VelmoSettingsTab::general});
    EXPECT_EQ(switches, std::vector<VelmoSettingsTab>{VelmoSettingsTab::screen});
}

// The popover's gear on a window the user minimised: it comes back, else the gear seems dead.
TEST_F(SettingsWindow, ShowBringsAMinimisedWindowBack) {
    controller.show(VelmoSettingsTab::general);
    QWidget* w = controller.window();
    ASSERT_NE(w, nullptr);
    w->showMinimized();
    ASSERT_TRUE(w->isMinimized());

    controller.show(VelmoSettingsTab::screen);
    EXPECT_EQ(controller.window(), w);
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(SettingsWindow, TheWindowIsFixedTitledDecoratedAndGoesWhenClosed) {
    controller.show(VelmoSettingsTab::general);
    QPointer<QWidget> w = controller.window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Velmo Settings");
    EXPECT_EQ(w->minimumSize(), QSize(880, 620));
    EXPECT_EQ(w->maximumSize(), QSize(880, 620));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    w->close();
    EXPECT_EQ(controller.window(), nullptr);
    // Closing hands the window to deferred deletion, so those events are flushed before the
    // QPointer can be expected to read null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(SettingsWindow, ShowAfterCloseBuildsAnewOnItsTabAndPostsNothing) {
    controller.show(VelmoSettingsTab::general);
    controller.window()->close();
    controller.show(VelmoSettingsTab::about);
    // Pending work runs so that any posted switch would have arrived; none should, since the
    // window was built anew on the asked tab.
    sched.runPending();

    ASSERT_NE(controller.window(), nullptr);
    EXPECT_EQ(built,
              (std::vector<VelmoSettingsTab>{VelmoSettingsTab::general, VelmoSettingsTab::about}));
    EXPECT_TRUE(switches.empty());
}

} // namespace
