#pragma once

#include "platform/EventStream.h"
#include "platform/RunningAppRegistry.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velmo::platform {

// Scripted applications and windows. Tests set `apps` and `windows`, fire events with `fire`,
// and read the quit requests and the process notes it received.
class FakeRunningAppRegistry final : public RunningAppRegistry {
public:
    struct Window {
        int pid = 0;
        bool onScreen = true;
    };

    explicit FakeRunningAppRegistry(runtime::Scheduler& scheduler) : events_(scheduler) {}

    std::vector<RunningApp> runningApplications() const override { return apps; }
    const RunningApp* applicationFor(int pid) const override {
        const auto it = std::find_if(apps.begin(), apps.end(),
                                     [pid](const RunningApp& a) { return a.pid == pid; });
        return it == apps.end() ? nullptr : &*it;
    }
    std::optional<RunningApp> frontmostApplication() const override {
        if (const auto* app = frontmostPid ? applicationFor(*frontmostPid) : nullptr) {
            return *app;
        }
        return std::nullopt;
    }
    bool hasWindowList() const override { return windowList; }
    std::set<int> onScreenWindowOwnerPids() const override {
        std::set<int> pids;
        if (!windowList) {
            return pids;
        }
        for (const auto& w : windows) {
            if (w.onScreen) {
                pids.insert(w.pid);
            }
        }
        return pids;
    }
    bool requestQuit(const RunningApp& app) override {
        quitRequests.push_back(app);
        return windowList && std::any_of(windows.begin(), windows.end(),
                                         [&](const Window& w) { return w.pid == app.pid; });
    }
    runtime::Subscription observe(std::function<void(const AppEvent&)> fn) override {
        return events_.observe(std::move(fn));
    }
    void noteProcess(const ProcessFacts& facts) override { notes.push_back(facts); }
    void endProcessPass(const std::vector<int>& alivePids) override { lastAlive = alivePids; }

    // Delivers an event to observers on a later pass.
    void fire(AppEventKind kind, const RunningApp& app) { events_.publish(AppEvent{kind, app}); }

    std::vector<RunningApp> apps;
    std::vector<Window> windows;
    std::optional<int> frontmostPid;
    bool windowList = true;
    std::vector<RunningApp> quitRequests;
    std::vector<ProcessFacts> notes;
    std::vector<int> lastAlive;

private:
    EventStream<AppEvent> events_;
};

} // namespace velmo::platform
