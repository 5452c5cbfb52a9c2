#pragma once

// The startup service as the app runs it, on the real scheduler and a worker thread, with every
// source on temporary folders and fakes, and what a screen over it leans on: for the tests that
// show the screen in a real window.
#include "design/Kit.h"
#include "platform/fake/FakeAnnouncer.h"
#include "platform/fake/FakeAppearanceSource.h"
#include "runtime/QtScheduler.h"
#include "runtime/SerialQueue.h"
#include "startup/views/StartupRowContext.h"
#include "tests/startup/StartupRig.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo::startup::testing {

// Says yes to every question, as a user pressing the destructive button would.
class YesPresenter final : public ConfirmationPresenter {
public:
    void present(QWidget&, const RowConfirmation&, std::function<void(bool)> answer) override {
        answer(true);
    }
};

struct LiveScreenRig {
    velmo::test::TempDir root;
    runtime::QtScheduler sched;
    runtime::SerialQueue worker;
    runtime::MemoryDefaults defaults;
    platform::FakeInstalledApps installed;
    platform::FakeRunningAppRegistry registry{sched};
    platform::FakeProcessSource processes;
    platform::FakeProcessRunner runner{sched};
    test::FakeStartupHelper helper{sched};
    // The monitor's last pass, read by the scan.
    std::vector<monitor::ProcessSnapshot> shares;
    platform::FakeAnnouncer announcer;
    StartupItemService service{StartupItemService::Dependencies{
        sched, worker, defaults, test::StartupRig::linuxSources(root), installed, registry,
        processes, runner, helper, [this] { return shares; },
        [](const std::optional<std::string>&) {}, FileProbe::system()}};
    design::AnimationClock clock{sched};
    platform::FakeAppearanceSource look{sched};
    design::Kit kit{clock, look};
    AppIconCache icons;
    YesPresenter presenter;

    // Hides `window`, then lets `dropScreen` take the screen away while everything it leans on is
    // still there. What the worker hands back waits in the loop: it arrives first, as in the
    // app's main before it ends; then the screen goes, and what it left to be deleted later.
    void close(QWidget& window, const std::function<void()>& dropScreen) {
        window.hide();
        for (int pass = 0; pass < 3; ++pass) {
            worker.drain();
            QCoreApplication::sendPostedEvents();
        }
        dropScreen();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int pass = 0; pass < 3; ++pass) {
            worker.drain();
            QTest::qWait(20);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace velmo::startup::testing
