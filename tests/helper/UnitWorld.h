#pragma once

#include "helper/HelperService.h"
#include "helper/StartupEntryMover.h"
#include "tests/helper/FakeSystemd.h"
#include "tests/helper/FakeToolRunner.h"
#include "tests/helper/ServiceFixture.h"

#include <string>

namespace velmo::helper::test {

// The daemon killed at a step: the systemctl call of that step takes effect on the machine, and
// nothing more of the request runs.
struct Killed {};

// One enabled unit, x.service, which a member (uid 1000) asks the daemon to move; each request is
// served by a daemon started afresh over the same folders, as socket activation starts one after
// a crash.
struct UnitWorld {
    ServiceFolders folders;
    const ServiceConfig config = folders.config();
    FakeToolRunner runner;
    FakeSystemd systemd{runner};
    const std::string unit = folders.units + "/x.service";
    const std::string paused = unit + ".velmo-disabled";
    const std::string removed = unit + ".velmo-removed";
    // A paused copy set aside with a removal of the entry beside it.
    const std::string pausedAside = paused + ".velmo-removed";
    const PeerCredentials member{4242, 1000, 1000};

    explicit UnitWorld(bool running) {
        systemd.set("x.service", {"enabled", running ? "active" : "inactive"});
        folders.dir.write("system/x.service", "[Service]");
        runner.respond = [this, answer = runner.respond](const FakeToolRunner::Call& call) {
            if (!killBefore.empty() && call.arguments.at(0) == killBefore) {
                killBefore.clear();
                throw Killed{};
            }
            return answer(call);
        };
    }

    // Killed at the first systemctl call of `killAt`, when one is named: after that call took
    // effect, or, with `beforeItTakesEffect`, before.
    protocol::HelperReply ask(const std::string& from, const std::string& to,
                              const std::string& killAt = "", bool beforeItTakesEffect = false) {
        killBefore = beforeItTakesEffect ? killAt : std::string();
        runner.onRun = [killAt](const FakeToolRunner::Call& call) {
            if (!killAt.empty() && call.arguments.at(0) == killAt) {
                throw Killed{};
            }
        };
        StartupEntryMover mover(config, runner);
        return mover.move(from, to, member);
    }

    // A daemon started, as socket activation starts one, that serves nobody yet.
    void startDaemon() {
        runner.onRun = {};
        HelperService service(config, runner);
        service.finishChangesCutShort();
    }

    bool running() const { return systemd.active("x.service") == "active"; }

    std::string killBefore;
};

} // namespace velmo::helper::test
