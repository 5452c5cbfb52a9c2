#pragma once

#include "platform/fake/FakeInstalledApps.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeProcessTerminator.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/fake/FakeSources.h"
#include "runtime/InlineWorker.h"
#include "runtime/ManualScheduler.h"
#include "runtime/UserDefaults.h"
#include "startup/StartupItemService.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmo::startup::test {

using namespace std::chrono_literals;
using helperclient::HelperReadiness;
using protocol::HelperReply;

// The helper client in memory: every call is recorded, answers after 10 ms of virtual time,
// readiness comes from a queue (ready once it is empty), and a move is done on disk unless a
// scripted reply says otherwise. A move may also be made and its answer lost, as when the daemon
// dies right after it.
class FakeStartupHelper final : public StartupHelper {
public:
    explicit FakeStartupHelper(runtime::Scheduler& s) : sched_(s) {}

    runtime::Task<HelperReadiness> ensureHelperReady() override {
        calls.emplace_back("ready?");
        HelperReadiness answer = HelperReadiness::ready;
        if (!readiness.empty()) {
            answer = readiness.front();
            readiness.pop_front();
        }
        co_await sched_.sleep(10ms);
        co_return answer;
    }
    runtime::Task<HelperReply> moveLaunchAgentPlist(std::string from, std::string to) override {
        calls.push_back("move " + name(from) + " -> " + name(to));
        std::optional<HelperReply> scripted;
        bool lost = false;
        if (const auto it = answers.find(calls.back()); it != answers.end()) {
            scripted = it->second;
        } else if (lostAfterMoving.erase(calls.back()) > 0) {
            lost = true;
        } else if (!replies.empty()) {
            scripted = replies.front();
            replies.pop_front();
        }
        co_await sched_.sleep(moveDelay);
        if (scripted) {
            co_return *scripted;
        }
        if (!std::filesystem::exists(from)) {
            co_return HelperReply{0, "Source already gone"};
        }
        std::filesystem::rename(from, to);
        if (lost) {
            co_return HelperReply{-1,
                                  "Helper moveLaunchAgentPlist not answered: connection closed"};
        }
        co_return HelperReply{0, "Moved"};
    }
    runtime::Task<> reinstallIfStale(bool force) override {
        calls.emplace_back(force ? "reinstall(force)" : "reinstall");
        co_await sched_.sleep(10ms);
    }
    void openApproval() override { calls.emplace_back("approval"); }

    static std::string name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

    std::vector<std::string> calls;
    std::deque<HelperReadiness> readiness;
    std::deque<HelperReply> replies;
    // The reply to one move, by its call ("move a -> b"), each time it is asked, before
    // `replies`; that move is then not done.
    std::map<std::string, HelperReply> answers;
    // Moves (by their call) made on disk whose answer is lost, once each, before `replies`.
    std::set<std::string> lostAfterMoving;
    runtime::Duration moveDelay = 10ms;

private:
    runtime::Scheduler& sched_;
};

// A service over temporary folders and fakes, in virtual time, with background work done only
// when the test settles it.
struct StartupRig {
    explicit StartupRig(StartupSources s) : sources(std::move(s)) {}
    // Lets every task end before the fakes go, so no coroutine is left waiting.
    ~StartupRig() { settle(std::chrono::seconds(30)); }
    StartupRig(const StartupRig&) = delete;
    StartupRig& operator=(const StartupRig&) = delete;

    // The user's autostart folder, then the daemon's two, all below the temporary root.
    static StartupSources linuxSources(const velmo::test::TempDir& root) {
        const auto env = [&root](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "PATH") {
                return root.file("bin");
            }
            if (std::string_view(name) == "XDG_CURRENT_DESKTOP") {
                return "GNOME";
            }
            return std::nullopt;
        };
        auto s =
            StartupSources::forLinux(root.file("home/.config/autostart"), root.file("home"), env);
        s.folders[1].path = root.file("etc/xdg/autostart");
        s.folders[2].path = root.file("etc/systemd/system");
        s.otherUnitFolders = {root.file("usr/lib/systemd/system")};
        s.initScriptFolder = root.file("etc/init.d");
        s.cgroupRoot = root.file("cgroup");
        s.removableRoots = {root.file("media")};
        for (const auto& f : s.folders) {
            std::filesystem::create_directories(f.path);
        }
        return s;
    }

    StartupItemService& service() {
        if (!service_) {
            service_ = std::make_unique<StartupItemService>(StartupItemService::Dependencies{
                sched, worker, defaults, sources, installed, registry, processes, runner, helper,
                [this] { return shares; },
                [this](const std::optional<std::string>& entryFile) {
                    ++openedStartupSettings;
                    startupSettingsShown = entryFile;
                },
                files, userId, &terminator});
        }
        return *service_;
    }

    // Runs background work and due scheduler work until neither has anything left, moving time
    // by `step` while timers are pending, for at most `limit`.
    void settle(runtime::Duration limit = 2s, runtime::Duration step = 10ms) {
        const auto end = sched.now() + limit;
        for (;;) {
            sched.runPending();
            if (worker.pendingCount() > 0) {
                worker.drain();
                continue;
            }
            if (sched.pendingCount() == 0 || sched.now() >= end) {
                break;
            }
            sched.advance(step);
        }
    }
    void scan() {
        service().startScan();
        settle();
    }

    const StartupItem* item(const std::string& id) {
        for (const auto& i : service().items.get()) {
            if (i.id == id) {
                return &i;
            }
        }
        return nullptr;
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& i : service().items.get()) {
            out.push_back(i.id);
        }
        return out;
    }

    runtime::ManualScheduler sched;
    runtime::InlineWorker worker;
    runtime::MemoryDefaults defaults;
    StartupSources sources;
    platform::FakeInstalledApps installed;
    platform::FakeRunningAppRegistry registry{sched};
    platform::FakeProcessSource processes;
    // Processes the terminator reaches leave `processes`.
    platform::FakeProcessTerminator terminator{processes};
    std::uint32_t userId = static_cast<std::uint32_t>(::geteuid());
    platform::FakeProcessRunner runner{sched};
    FakeStartupHelper helper{sched};
    std::vector<monitor::ProcessSnapshot> shares;
    int openedStartupSettings = 0;
    // The entry file the last opening was given.
    std::optional<std::string> startupSettingsShown;
    FileProbe files = FileProbe::system();

private:
    std::unique_ptr<StartupItemService> service_;
};

// Small files in the formats the scan reads.
inline std::string desktopEntry(const std::string& name, const std::string& exec,
                                const std::string& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

inline std::string unitFile(const std::string& description, const std::string& execStart) {
    return "[Unit]\nDescription=" + description + "\n\n[Service]\nExecStart=" + execStart +
           "\n\n[Install]\nWantedBy=multi-user.target\n";
}

// A launchd list in XML; `program` and `runAtLoad` left out when empty.
inline std::string launchdPlist(const std::string& label, const std::string& program = {},
                                bool runAtLoad = false, const std::string& extra = {}) {
    std::string body;
    if (!label.empty()) {
        body += "<key>Label</key><string>" + label + "</string>";
    }
    if (!program.empty()) {
        body += "<key>Program</key><string>" + program + "</string>";
    }
    if (runAtLoad) {
        body += "<key>RunAtLoad</key><true/>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
           extra + "</dict></plist>\n";
}

// An app bundle's Info.plist.
inline std::string infoPlist(const std::string& identifier, const std::string& name,
                             const std::string& displayName = {}) {
    std::string body = "<key>CFBundleIdentifier</key><string>" + identifier + "</string>";
    if (!name.empty()) {
        body += "<key>CFBundleName</key><string>" + name + "</string>";
    }
    if (!displayName.empty()) {
        body += "<key>CFBundleDisplayName</key><string>" + displayName + "</string>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
           "</dict></plist>\n";
}

} // namespace velmo::startup::test
