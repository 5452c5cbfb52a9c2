#include "platform/linux/LinuxRunningAppRegistry.h"

#include "platform/AppUnitName.h"
#include "runtime/Log.h"

#include <algorithm>
#include <fmt/format.h>
#include <unordered_set>

namespace velmo::platform {
namespace {
constexpr std::string_view logCategory = "windows";
}

LinuxRunningAppRegistry::LinuxRunningAppRegistry(runtime::Scheduler& scheduler,
                                                 ProcessSource& processes,
                                                 DesktopCatalogue& catalogue,
                                                 std::unique_ptr<WindowList> windows, int selfPid)
    : sched_(scheduler), processes_(processes), catalogue_(catalogue),
      windowList_(std::move(windows)), selfPid_(selfPid), events_(scheduler) {
    if (windowList_) {
        windowList_->setChangeHandler([this] { refreshWindows(); });
    }
    refreshWindows();
}

LinuxRunningAppRegistry::~LinuxRunningAppRegistry() {
    if (windowList_) {
        windowList_->setChangeHandler({});
    }
}

bool LinuxRunningAppRegistry::hasWindowList() const {
    return windowList_ && windowList_->available();
}

runtime::Subscription LinuxRunningAppRegistry::observe(std::function<void(const AppEvent&)> fn) {
    return events_.observe(std::move(fn));
}

RunningApp LinuxRunningAppRegistry::makeApp(const Process& p, const DesktopEntry& entry) const {
    RunningApp app;
    app.pid = p.facts.pid;
    app.bundleIdentifier = entry.id;
    app.localizedName = entry.name;
    app.desktopFilePath = entry.path;
    app.executablePath = p.facts.executablePath;
    app.activationPolicy =
        entry.noDisplay ? ActivationPolicy::accessory : ActivationPolicy::regular;
    if (!entry.icon.empty()) {
        app.icon = entry.icon;
    }
    app.launchDate = p.facts.launchDate;
    return app;
}

std::optional<RunningApp> LinuxRunningAppRegistry::identify(const Process& p) {
    if (p.facts.pid == selfPid_) {
        RunningApp self;
        self.pid = selfPid_;
        self.bundleIdentifier = ownBundleIdentifier;
        self.localizedName = "Velmo";
        self.executablePath = p.facts.executablePath;
        self.activationPolicy = ActivationPolicy::accessory;
        self.launchDate = p.facts.launchDate;
        return self;
    }
    const auto windowMatches = [&](const DesktopEntry& entry) {
        return std::any_of(windows_.begin(), windows_.end(), [&](const WindowInfo& w) {
            return w.pid == p.facts.pid &&
                   catalogue_.byWindowClass(w.wmInstance, w.wmClass) == &entry;
        });
    };
    if (p.unitAppId) {
        if (const auto* entry = catalogue_.byId(*p.unitAppId)) {
            const bool ownProgram = p.facts.executablePath && DesktopCatalogue::runsExecutable(
                                                                  *entry, *p.facts.executablePath);
            if (ownProgram || windowMatches(*entry)) {
                return makeApp(p, *entry);
            }
        }
    }
    for (const auto& w : windows_) {
        if (w.pid == p.facts.pid) {
            if (const auto* entry = catalogue_.byWindowClass(w.wmInstance, w.wmClass)) {
                return makeApp(p, *entry);
            }
        }
    }
    return std::nullopt;
}

void LinuxRunningAppRegistry::resolve(Process& p, bool announce) {
    auto next = identify(p);
    const bool same = p.app && next && p.app->bundleIdentifier == next->bundleIdentifier;
    if (p.app && !same) {
        dropApp(p, false);
    }
    p.app = std::move(next);
    if (p.app && !same && appProcesses_[p.app->bundleIdentifier]++ == 0 && announce &&
        firstPassDone_) {
        events_.publish(AppEvent{AppEventKind::launched, *p.app});
    }
}

void LinuxRunningAppRegistry::dropApp(Process& p, bool exited) {
    if (!p.app) {
        return;
    }
    auto app = std::move(*p.app);
    p.app.reset();
    if (exited) {
        events_.publish(AppEvent{AppEventKind::processExited, app});
    }
    const auto it = appProcesses_.find(app.bundleIdentifier);
    if (it != appProcesses_.end() && --it->second > 0) {
        return;
    }
    if (it != appProcesses_.end()) {
        appProcesses_.erase(it);
    }
    events_.publish(AppEvent{AppEventKind::terminated, std::move(app)});
}

void LinuxRunningAppRegistry::noteProcess(const ProcessFacts& facts) {
    auto& p = table_[facts.pid];
    const bool replaced = p.facts.pid == facts.pid && p.facts.launchDate != facts.launchDate;
    if (replaced) {
        // The pid now belongs to another process: the old one ended.
        dropApp(p, true);
    }
    p.facts = facts;
    p.unitAppId.reset();
    if (const auto cgroup = processes_.readCgroup(facts.pid)) {
        if (const auto unit = appUnitFromCgroup(*cgroup)) {
            p.unitAppId = unit->appId;
        }
    }
    resolve(p, true);
}

void LinuxRunningAppRegistry::endProcessPass(const std::vector<int>& alivePids) {
    const std::unordered_set<int> alive(alivePids.begin(), alivePids.end());
    for (auto it = table_.begin(); it != table_.end();) {
        if (alive.count(it->first) == 0) {
            dropApp(it->second, true);
            it = table_.erase(it);
        } else {
            ++it;
        }
    }
    firstPassDone_ = true;
}

const RunningApp* LinuxRunningAppRegistry::applicationFor(int pid) const {
    const auto it = table_.find(pid);
    return it != table_.end() && it->second.app ? &*it->second.app : nullptr;
}

std::vector<RunningApp> LinuxRunningAppRegistry::runningApplications() const {
    std::vector<RunningApp> apps;
    for (const auto& [pid, p] : table_) {
        if (p.app) {
            apps.push_back(*p.app);
        }
    }
    std::sort(apps.begin(), apps.end(), [](const RunningApp& a, const RunningApp& b) {
        if (a.launchDate != b.launchDate) {
            return a.launchDate < b.launchDate;
        }
        return a.pid < b.pid;
    });
    return apps;
}

std::optional<RunningApp> LinuxRunningAppRegistry::frontmostApplication() const {
    if (!frontmostPid_) {
        return std::nullopt;
    }
    if (const auto* app = applicationFor(*frontmostPid_)) {
        return *app;
    }
    return std::nullopt;
}

std::set<int> LinuxRunningAppRegistry::onScreenWindowOwnerPids() const {
    std::set<int> pids;
    if (!hasWindowList()) {
        return pids;
    }
    std::unordered_set<std::string> apps;
    for (const auto& w : windows_) {
        if (w.pid > 0 && isOnScreen(w, currentDesktop_)) {
            pids.insert(w.pid);
            if (const auto* app = applicationFor(w.pid)) {
                apps.insert(app->bundleIdentifier);
            }
        }
    }
    for (const auto& [pid, p] : table_) {
        if (p.app && apps.count(p.app->bundleIdentifier) != 0) {
            pids.insert(pid);
        }
    }
    return pids;
}

bool LinuxRunningAppRegistry::requestQuit(const RunningApp& app) {
    if (!hasWindowList()) {
        return false;
    }
    bool asked = false;
    for (const auto& w : windows_) {
        const auto* owner = w.pid > 0 ? applicationFor(w.pid) : nullptr;
        const bool ours = w.pid == app.pid || (owner && !app.bundleIdentifier.empty() &&
                                               owner->bundleIdentifier == app.bundleIdentifier);
        if (!ours) {
            continue;
        }
        // A window is asked once for as long as it stays: a second request could land on the
        // "save changes?" question the first one raised and lose the user's work.
        if (askedToClose_.count(w.id) != 0) {
            asked = true;
        } else if (windowList_->close(w)) {
            askedToClose_.insert(w.id);
            runtime::Log::info(logCategory,
                               fmt::format("asked window {:#x} of pid {} to close", w.id, w.pid));
            asked = true;
        }
    }
    return asked;
}

void LinuxRunningAppRegistry::refreshWindows() {
    if (!hasWindowList()) {
        windows_.clear();
        askedToClose_.clear();
        currentDesktop_.reset();
        activeWindow_.reset();
        frontmostPid_.reset();
        return;
    }
    windows_ = windowList_->windows();
    // A window that went away was answered; its id may come back as a new window.
    std::erase_if(askedToClose_, [this](std::uint32_t id) {
        return std::none_of(windows_.begin(), windows_.end(),
                            [id](const WindowInfo& w) { return w.id == id; });
    });
    currentDesktop_ = windowList_->currentDesktop();
    activeWindow_ = windowList_->activeWindow();
    // A window may be what gives its process an identity.
    for (const auto& w : windows_) {
        if (const auto it = table_.find(w.pid); it != table_.end() && !it->second.app) {
            resolve(it->second, true);
        }
    }
    announceActivation();
}

void LinuxRunningAppRegistry::announceActivation() {
    std::optional<int> pid;
    if (activeWindow_) {
        for (const auto& w : windows_) {
            if (w.id == *activeWindow_ && w.pid > 0) {
                pid = w.pid;
            }
        }
    }
    if (pid == frontmostPid_) {
        return;
    }
    frontmostPid_ = pid;
    if (const auto* app = pid ? applicationFor(*pid) : nullptr) {
        events_.publish(AppEvent{AppEventKind::activated, *app});
    }
}

} // namespace velmo::platform
