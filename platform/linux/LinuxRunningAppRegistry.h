#pragma once

#include "platform/EventStream.h"
#include "platform/ProcessSource.h"
#include "platform/RunningAppRegistry.h"
#include "platform/linux/DesktopCatalogue.h"
#include "platform/linux/WindowList.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace velmo::platform {

// Running applications from systemd units, desktop entries and EWMH windows.
//
// A process has an application's identity when its unit (app-*.service or app-*.scope) names a
// desktop entry whose program is the process's executable, or whose WM_CLASS matches the entry;
// other processes in such a unit (a browser started from a terminal) stay plain. Failing that,
// the WM_CLASS of its windows is matched to the entries.
class LinuxRunningAppRegistry final : public RunningAppRegistry {
public:
    // `windows` may be null (no window list). `selfPid` is the pid that is this application.
    LinuxRunningAppRegistry(runtime::Scheduler& scheduler, ProcessSource& processes,
                            DesktopCatalogue& catalogue, std::unique_ptr<WindowList> windows,
                            int selfPid);
    ~LinuxRunningAppRegistry() override;

    std::vector<RunningApp> runningApplications() const override;
    const RunningApp* applicationFor(int pid) const override;
    std::optional<RunningApp> frontmostApplication() const override;
    bool hasWindowList() const override;
    std::set<int> onScreenWindowOwnerPids() const override;
    bool requestQuit(const RunningApp& app) override;
    runtime::Subscription observe(std::function<void(const AppEvent&)> fn) override;
    void noteProcess(const ProcessFacts& facts) override;
    void endProcessPass(const std::vector<int>& alivePids) override;

    // Re-reads the window list (the window list calls this on every change).
    void refreshWindows();

private:
    struct Process {
        ProcessFacts facts;
        std::optional<std::string> unitAppId; // from the cgroup, unverified
        std::optional<RunningApp> app;
    };

    void resolve(Process& p, bool announce);
    // Takes the application identity away from `p`; `exited` when the process itself ended.
    void dropApp(Process& p, bool exited);
    std::optional<RunningApp> identify(const Process& p);
    RunningApp makeApp(const Process& p, const DesktopEntry& entry) const;
    void announceActivation();

    runtime::Scheduler& sched_;
    ProcessSource& processes_;
    DesktopCatalogue& catalogue_;
    std::unique_ptr<WindowList> windowList_;
    int selfPid_;
    std::unordered_map<int, Process> table_;
    std::vector<WindowInfo> windows_;
    std::optional<std::uint32_t> currentDesktop_;
    std::optional<std::uint32_t> activeWindow_;
    std::optional<int> frontmostPid_;
    // Windows already asked to close, while they are still listed.
    std::set<std::uint32_t> askedToClose_;
    bool firstPassDone_ = false;
    // Live processes per bundle identifier: launch and exit are the application's, not a child's.
    std::unordered_map<std::string, int> appProcesses_;
    EventStream<AppEvent> events_;
};

} // namespace velmo::platform
