#pragma once

#include "platform/fake/FakeInstalledApps.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeProcessTerminator.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/fake/FakeSources.h"
#include "runtime/UserDefaults.h"
#include "startup/StartupItemService.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo::startup::property {

// The platform's fakes the service reads. They outlive each run of the app: background work that
// an app which quit left queued still finds them.
struct AppFakes {
    explicit AppFakes(runtime::Scheduler& s) : registry(s), runner(s) {}

    runtime::MemoryDefaults defaults;
    platform::FakeInstalledApps installed;
    platform::FakeRunningAppRegistry registry;
    platform::FakeProcessSource processes;
    platform::FakeProcessTerminator terminator{processes};
    platform::FakeProcessRunner runner;
};

// One run of the app's startup screen: the service as the composition root builds it, and the
// undo toast the screen shows for its pending undo, whose Undo the user may press and whose
// window, six seconds on screen, commits a removal when it ends (a newer action's toast replaces
// it without committing it).
class AppUnderTest {
public:
    using UndoAction = StartupItemService::UndoAction;
    using Failure = StartupItemService::HelperUnavailable;
    struct Events {
        std::function<void(const Failure&)> failed;
        // Just before the service is told to commit the removal.
        std::function<void(const UndoAction&)> committing;
    };
    static constexpr auto kUndoWindow = std::chrono::seconds(6);

    AppUnderTest(runtime::Scheduler& scheduler, runtime::Worker& worker, StartupSources sources,
                 AppFakes& fakes, StartupHelper& helper, Events events);
    AppUnderTest(const AppUnderTest&) = delete;
    AppUnderTest& operator=(const AppUnderTest&) = delete;

    StartupItemService& service() { return service_; }
    const StartupItem* row(const std::string& id) const;
    // The action the toast shows.
    const std::optional<UndoAction>& toast() const { return shown_; }
    // The toast's Undo: the action it undoes, none when no toast shows.
    std::optional<UndoAction> pressUndo();
    // The toast's window runs on; at its end a removal is committed.
    void tick();

private:
    void show(const std::optional<UndoAction>& action);

    runtime::Scheduler& sched_;
    Events events_;
    StartupItemService service_;
    std::optional<UndoAction> shown_;
    runtime::SteadyTime windowEnds_{};
    bool windowStopped_ = false;
    bool committed_ = false;
    std::vector<runtime::Subscription> subscriptions_;
};

} // namespace velmo::startup::property
