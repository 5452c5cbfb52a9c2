// The screen in a plain window on the real service, the real scheduler and a worker thread, with
// every source on temporary folders: Disable sets the entry aside and counts down the undo
// toast; Undo puts it back.
#include "startup/views/RowButtons.h"
#include "startup/views/StartupAppRow.h"
#include "startup/views/StartupAppsCard.h"
#include "startup/views/StartupAppsView.h"
#include "startup/views/StartupToasts.h"
#include "tests/startup/views/LiveScreenRig.h"
#include "windows/settings/SettingsToastStack.h"

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <gtest/gtest.h>

namespace velmo::startup {
namespace {

using UndoAction = StartupItemService::UndoAction;

TEST(StartupScreenDesktop, DisableCountsDownTheUndoAndUndoRestores) {
    testing::LiveScreenRig rig;
    // An installed program, so the entry is no leftover and its row offers Disable.
    const std::string program = rig.root.write("bin/notes", "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string entry = rig.root.write("home/.config/autostart/notes.desktop",
                                             test::desktopEntry("Notes", program));

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* view = new StartupAppsView(
        {rig.kit, rig.service, rig.defaults, rig.sched, rig.presenter, rig.icons});
    column->addWidget(view);
    windows::SettingsToastStack toasts(
        rig.kit, window, {windows::toastFeed(rig.service.pendingUndo, [&](const UndoAction& a) {
            return new UndoToastView(rig.kit, rig.sched, rig.service, rig.announcer, a);
        })});
    toasts.setShown(true, std::nullopt);
    window.resize(640, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ASSERT_TRUE(QTest::qWaitFor([&] { return view->cards().size() == 1; }, 5000));
    StartupAppRow* row = view->cards()[0]->rows().at(0);
    EXPECT_EQ(row->item().displayName, "Notes");
    ASSERT_FALSE(row->item().isLeftover);
    row->primaryButton().accessiblePress();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(entry); }, 5000))
        << "the entry is set aside";
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.toasts()[0] != nullptr; }, 5000));
    auto* toast = dynamic_cast<UndoToastView*>(toasts.toasts()[0]);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->action().kind, UndoAction::Kind::paused);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast->ring().progress() < 0.95; }, 3000))
        << "the ring counts down";
    EXPECT_TRUE(toast->countdown().running());
    // What the user sees at this moment, kept for a look.
    window.grab().save(QStringLiteral(VELMO_RENDER_DIR "/startup-desktop-undo.png"));

    toast->button().accessiblePress();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(entry); }, 5000))
        << "Undo puts the entry back";
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.toasts()[0] == nullptr; }, 5000));
    rig.close(window, [&] {
        toasts.setShown(false, std::nullopt);
        delete view;
    });
}

} // namespace
} // namespace velmo::startup
