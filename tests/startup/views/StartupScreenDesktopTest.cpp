// The screen in a plain window on the real service, the real scheduler and a worker thread, with
// every source on temporary folders: Disable sets the entry aside and counts down the undo
// toast; Undo puts it back.
#include "design/Kit.h"
#include "platform/fake/FakeAnnouncer.h"
#include "platform/fake/FakeAppearanceSource.h"
#include "runtime/QtScheduler.h"
#include "runtime/SerialQueue.h"
#include "startup/views/RowButtons.h"
#include "startup/views/StartupAppRow.h"
#include "startup/views/StartupAppsCard.h"
#include "startup/views/StartupAppsView.h"
#include "startup/views/StartupToasts.h"
#include "tests/startup/StartupRig.h"
#include "windows/settings/SettingsToastStack.h"

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <gtest/gtest.h>

namespace velmo::startup {
namespace {

using UndoAction = StartupItemService::UndoAction;

// Says yes to every question, as a user pressing the destructive button would.
class YesPresenter final : public ConfirmationPresenter {
public:
    void present(QWidget&, const RowConfirmation&, std::function<void(bool)> answer) override {
        answer(true);
    }
};

TEST(StartupScreenDesktop, DisableCountsDownTheUndoAndUndoRestores) {
    velmo::test::TempDir root;
    // An installed program, so the entry is no leftover and its row offers Disable.
    const std::string program = root.write("bin/notes", "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string entry =
        root.write("home/.config/autostart/notes.desktop", test::desktopEntry("Notes", program));
    runtime::QtScheduler sched;
    runtime::SerialQueue worker;
    runtime::MemoryDefaults defaults;
    platform::FakeInstalledApps installed;
    platform::FakeRunningAppRegistry registry{sched};
    platform::FakeProcessSource processes;
    platform::FakeProcessRunner runner{sched};
    test::FakeStartupHelper helper{sched};
    platform::FakeAnnouncer announcer;
    StartupItemService service({sched, worker, defaults, test::StartupRig::linuxSources(root),
                                installed, registry, processes, runner, helper,
                                [] { return std::vector<monitor::ProcessSnapshot>{}; },
                                [](const std::optional<std::string>&) {}, FileProbe::system()});
    design::AnimationClock clock{sched};
    platform::FakeAppearanceSource look{sched};
    design::Kit kit{clock, look};
    AppIconCache icons;
    YesPresenter presenter;

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* view = new StartupAppsView({kit, service, defaults, sched, presenter, icons});
    column->addWidget(view);
    windows::SettingsToastStack toasts(
        kit, window, {windows::toastFeed(service.pendingUndo, [&](const UndoAction& a) {
            return new UndoToastView(kit, sched, service, announcer, a);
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
    window.hide();
    // What the worker hands back waits in the loop: let it arrive while the scheduler and the
    // service are there, as the app's main does before it ends. The screen goes first, and what
    // it left to be deleted later goes with it, while everything it leans on is still there.
    for (int pass = 0; pass < 3; ++pass) {
        worker.drain();
        QCoreApplication::sendPostedEvents();
    }
    toasts.setShown(false, std::nullopt);
    delete view;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int pass = 0; pass < 3; ++pass) {
        worker.drain();
        QTest::qWait(20);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace velmo::startup
