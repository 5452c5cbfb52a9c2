#include "helper/HelperService.h"
#include "helper/StartupEntryMover.h"
#include "tests/helper/FakeSystemd.h"
#include "tests/helper/FakeToolRunner.h"
#include "tests/helper/ServiceFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace velmo::helper {
namespace {

namespace fs = std::filesystem;
using protocol::HelperReply;
using test::FakeToolRunner;

// The daemon killed at a step: the systemctl call of that step takes effect on the machine, and
// nothing more of the request runs.
struct Killed {};

// One enabled unit, x.service, on a machine whose daemon may die part-way through a request; each
// request is served by a daemon freshly started over the same folders, as socket activation
// starts one after a crash.
struct Machine {
    test::ServiceFolders folders;
    const ServiceConfig config = folders.config();
    FakeToolRunner runner;
    test::FakeSystemd systemd{runner};
    const std::string unit = folders.units + "/x.service";
    const std::string paused = unit + ".velmo-disabled";
    const std::string removed = unit + ".velmo-removed";

    // systemctl says this verb failed, though what it asked may have been done.
    std::string failing;
    bool failingTakesEffect = false;

    explicit Machine(const std::string& active) {
        systemd.set("x.service", {"enabled", active});
        folders.dir.write("system/x.service", "[Service]");
        runner.respond = [this, answer = runner.respond](const FakeToolRunner::Call& call) {
            if (call.arguments.at(0) != failing) {
                return answer(call);
            }
            if (failingTakesEffect) {
                answer(call);
            }
            return std::optional<CommandResult>(CommandResult{1, "", "Failed\n"});
        };
    }

    // Killed at the first systemctl call of `killAt`, when one is named.
    HelperReply ask(const std::string& from, const std::string& to,
                    const std::string& killAt = "") {
        runner.onRun = [killAt](const FakeToolRunner::Call& call) {
            if (!killAt.empty() && call.arguments.at(0) == killAt) {
                throw Killed{};
            }
        };
        StartupEntryMover mover(config, runner);
        return mover.move(from, to);
    }

    // A daemon started, as socket activation starts one, that serves nobody yet.
    void startDaemon() {
        runner.onRun = {};
        HelperService service(config, runner);
        service.finishChangesCutShort();
    }
};

TEST(InterruptedMoveTest, APauseOrEnableAskedAgainAfterACrashEndsAsTheUserAsked) {
    struct Case {
        const char* step;
        std::string killPause;  // the systemctl call of the pause the daemon dies in
        std::string killEnable; // the same for the Enable that follows
    };
    const Case cases[] = {
        {"the stop of the pause", "stop", ""},
        {"the reload of the pause", "daemon-reload", ""},
        {"the reload of the Enable", "", "daemon-reload"},
        {"the start of the Enable", "", "start"},
    };
    const HelperReply moved{0, "Moved"};
    for (const auto& c : cases) {
        for (const std::string active : {"active", "inactive"}) {
            Machine m(active);
            const std::string name = std::string(c.step) + ", " + active;
            // The app asks again when its request got no answer.
            if (!c.killPause.empty()) {
                EXPECT_THROW(m.ask(m.unit, m.paused, c.killPause), Killed) << name;
            }
            EXPECT_EQ(m.ask(m.unit, m.paused), moved) << name;
            EXPECT_EQ(m.systemd.active("x.service"), "inactive") << name;
            if (!c.killEnable.empty()) {
                if (c.killEnable == "start" && active != "active") {
                    continue; // a unit that was not running is never started
                }
                EXPECT_THROW(m.ask(m.paused, m.unit, c.killEnable), Killed) << name;
            }
            EXPECT_EQ(m.ask(m.paused, m.unit), moved) << name;
            // Running again only if it ran before the pause, and no record outlives the change.
            EXPECT_EQ(m.systemd.active("x.service"), active) << name;
            EXPECT_TRUE(fs::exists(m.unit)) << name;
            EXPECT_TRUE(fs::is_empty(m.folders.state)) << name;
        }
    }
}

// The daemon killed in the reload of an Enable, and again in the reload of the app's retry: the
// file is back under its own name, the unit still stopped, and the row offers Disable. Whatever
// comes next, the unit that ran is not left stopped with that fact lost: an Enable asked again
// finishes it, and a Disable then an Enable starts it.
TEST(InterruptedMoveTest, AnEnableKilledTwiceLosesNotThatTheUnitRan) {
    for (const bool disableFirst : {false, true}) {
        SCOPED_TRACE(disableFirst ? "disabled, then enabled" : "enabled again");
        Machine m("active");
        ASSERT_EQ(m.ask(m.unit, m.paused), (HelperReply{0, "Moved"}));
        EXPECT_THROW(m.ask(m.paused, m.unit, "daemon-reload"), Killed);
        EXPECT_THROW(m.ask(m.paused, m.unit, "daemon-reload"), Killed);
        ASSERT_TRUE(fs::exists(m.unit));
        EXPECT_EQ(m.systemd.active("x.service"), "inactive");
        if (disableFirst) {
            EXPECT_EQ(m.ask(m.unit, m.paused), (HelperReply{0, "Moved"}));
        }
        EXPECT_EQ(m.ask(m.paused, m.unit), (HelperReply{0, "Moved"}));
        EXPECT_EQ(m.systemd.active("x.service"), "active");
        EXPECT_TRUE(fs::is_empty(m.folders.state));
    }
}

// The daemon killed in the reload of an Enable (or of a removal's undo), and again in that of the
// app's retry: the file is back in place, so the row reads the entry enabled and nothing would
// ask that Enable again. The next daemon finishes it as it starts, once.
TEST(InterruptedMoveTest, TheNextDaemonFinishesAnEnableKilledTwice) {
    for (const std::string aside : {".velmo-disabled", ".velmo-removed"}) {
        SCOPED_TRACE(aside);
        Machine m("active");
        const std::string from = m.unit + aside;
        ASSERT_EQ(m.ask(m.unit, from), (HelperReply{0, "Moved"}));
        EXPECT_THROW(m.ask(from, m.unit, "daemon-reload"), Killed);
        EXPECT_THROW(m.ask(from, m.unit, "daemon-reload"), Killed);
        ASSERT_EQ(m.systemd.active("x.service"), "inactive");
        m.startDaemon();
        EXPECT_EQ(m.systemd.active("x.service"), "active");
        EXPECT_TRUE(fs::exists(m.unit));
        EXPECT_FALSE(fs::exists(from));
        EXPECT_TRUE(fs::is_empty(m.folders.state));
        const auto calls = m.runner.calls().size();
        m.startDaemon();
        EXPECT_EQ(m.runner.calls().size(), calls);
    }
}

// The next daemon finishes an Enable killed in its reload, but systemd does not follow (no reload,
// or no start). Nobody is told of that try and every row read since shows the entry enabled, so
// the file stays in place with its record marked, rather than going aside behind those rows; a
// daemon started later, with systemd answering, starts the unit that ran.
TEST(InterruptedMoveTest, AnEnableTheNextDaemonCannotFinishStaysInPlaceForTheNext) {
    for (const std::string verb : {"daemon-reload", "start"}) {
        SCOPED_TRACE(verb);
        Machine m("active");
        ASSERT_EQ(m.ask(m.unit, m.paused), (HelperReply{0, "Moved"}));
        EXPECT_THROW(m.ask(m.paused, m.unit, "daemon-reload"), Killed);
        m.failing = verb;
        m.startDaemon();
        EXPECT_TRUE(fs::exists(m.unit));
        EXPECT_FALSE(fs::exists(m.paused));
        EXPECT_EQ(m.systemd.active("x.service"), "inactive");
        EXPECT_FALSE(fs::is_empty(m.folders.state));
        m.failing.clear();
        m.startDaemon();
        EXPECT_EQ(m.systemd.active("x.service"), "active");
        EXPECT_TRUE(fs::exists(m.unit));
        EXPECT_TRUE(fs::is_empty(m.folders.state));
    }
}

// A daemon that starts finishes only an Enable whose record marks it as begun and whose file is
// back in place: a paused unit, a record beside a file put back by hand, and an Enable cut short
// before its rename are left as they are, with nothing reloaded or started.
TEST(InterruptedMoveTest, ADaemonStartingStartsNothingElse) {
    const HelperReply moved{0, "Moved"};
    struct Case {
        const char* name;
        std::function<void(Machine&)> arrange;
        bool unitInPlace;
    };
    const Case cases[] = {
        {"a unit paused while it ran",
         [&](Machine& m) { ASSERT_EQ(m.ask(m.unit, m.paused), moved); }, false},
        {"a record beside a file put back by hand",
         [&](Machine& m) {
             ASSERT_EQ(m.ask(m.unit, m.paused), moved);
             fs::rename(m.paused, m.unit);
         },
         true},
        {"an Enable cut short before its rename",
         [&](Machine& m) {
             ASSERT_EQ(m.ask(m.unit, m.paused), moved);
             m.folders.dir.write("state/x.service.velmo-disabled.state", "active\nenabling\n");
             fs::permissions(m.folders.state + "/x.service.velmo-disabled.state",
                             fs::perms::owner_read | fs::perms::owner_write);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m("active");
        c.arrange(m);
        const auto calls = m.runner.calls().size();
        m.startDaemon();
        EXPECT_EQ(m.runner.calls().size(), calls);
        EXPECT_EQ(m.systemd.active("x.service"), "inactive");
        EXPECT_EQ(fs::exists(m.unit), c.unitInPlace);
        EXPECT_FALSE(fs::is_empty(m.folders.state));
    }
}

// A unit paused while it ran, which the administrator then disables: the Enable brings its file
// back and leaves it stopped, whether asked at once, asked again after the daemon died in its
// reload, finished by the next daemon as it starts, or calling off a pause cut short before its
// rename. No record is left to start it later.
TEST(InterruptedMoveTest, AnEnableLeavesStoppedAUnitTheAdministratorDisabledSince) {
    const char* const ways[] = {"asked at once", "asked again", "finished by the next daemon",
                                "calling off a pause"};
    for (const std::string way : ways) {
        SCOPED_TRACE(way);
        Machine m("active");
        if (way == "calling off a pause") {
            EXPECT_THROW(m.ask(m.unit, m.paused, "stop"), Killed);
        } else {
            ASSERT_EQ(m.ask(m.unit, m.paused), (HelperReply{0, "Moved"}));
        }
        m.systemd.set("x.service", {"disabled", "inactive"});
        if (way == "asked at once") {
            EXPECT_EQ(m.ask(m.paused, m.unit), (HelperReply{0, "Moved"}));
        } else if (way == "calling off a pause") {
            EXPECT_EQ(m.ask(m.paused, m.unit), (HelperReply{0, "Already enabled"}));
        } else {
            EXPECT_THROW(m.ask(m.paused, m.unit, "daemon-reload"), Killed);
            if (way == "asked again") {
                EXPECT_EQ(m.ask(m.paused, m.unit), (HelperReply{0, "Moved"}));
            } else {
                m.startDaemon();
            }
        }
        EXPECT_TRUE(fs::exists(m.unit));
        EXPECT_EQ(m.systemd.active("x.service"), "inactive");
        EXPECT_TRUE(fs::is_empty(m.folders.state));
    }
}

// A pause of a running unit dies after its stop, before its rename; another member then moves a
// stale removed copy of the unit onto the paused name. The record of the pause cut short is the
// only note that the unit ran: it moves out of that copy's way, and the user's next pause and
// Enable start the unit again.
TEST(InterruptedMoveTest, ACopyMovedOntoThePausedNameKeepsThatAPauseCutShortRan) {
    Machine m("active");
    m.folders.dir.write("system/x.service.velmo-removed", "[Service]\n# another");
    EXPECT_THROW(m.ask(m.unit, m.paused, "stop"), Killed);
    m.systemd.set("x.service", {"enabled", "inactive"}); // the stop took effect
    ASSERT_EQ(m.ask(m.removed, m.paused), (HelperReply{0, "Moved"}));
    ASSERT_EQ(m.ask(m.unit, m.paused), (HelperReply{0, "Moved"}));
    ASSERT_EQ(m.ask(m.paused, m.unit), (HelperReply{0, "Moved"}));
    EXPECT_EQ(m.systemd.active("x.service"), "active");
    EXPECT_EQ(velmo::test::readAll(m.unit), "[Service]");
    EXPECT_TRUE(fs::is_empty(m.folders.state));
}

// A record is proof of an Enable cut short only when that Enable marked it. One left beside a
// file put back by hand (the unit then left stopped, even disabled) starts nothing, whoever asks
// the Enable later: it is dropped, and the entry said to be enabled already.
TEST(InterruptedMoveTest, ARecordBesideAFilePutBackByHandStartsNothing) {
    for (const std::string aside : {".velmo-disabled", ".velmo-removed"}) {
        SCOPED_TRACE(aside);
        Machine m("active");
        const std::string from = m.unit + aside;
        ASSERT_EQ(m.ask(m.unit, from), (HelperReply{0, "Moved"}));
        fs::rename(from, m.unit);
        m.systemd.set("x.service", {"disabled", "inactive"});
        const auto calls = m.runner.calls().size();
        EXPECT_EQ(m.ask(from, m.unit), (HelperReply{0, "Already enabled"}));
        EXPECT_EQ(m.runner.calls().size(), calls) << "nothing reloaded or started";
        EXPECT_EQ(m.systemd.active("x.service"), "inactive");
        EXPECT_TRUE(fs::is_empty(m.folders.state));
        EXPECT_EQ(m.ask(from, m.unit), (HelperReply{0, "Source already gone"}));
    }
}

TEST(InterruptedMoveTest, OnlyAPauseCutShortKeepsTheRecordItFinds) {
    Machine m("active");
    // A pause cut short in its stop: asked again, it keeps what the user knew.
    EXPECT_THROW(m.ask(m.unit, m.paused, "stop"), Killed);
    EXPECT_EQ(m.ask(m.unit, m.paused), (HelperReply{0, "Moved"}));
    // Put back by hand and left stopped: the record of that finished pause is no longer the
    // unit's state, and the next pause records its own.
    fs::rename(m.paused, m.unit);
    EXPECT_EQ(m.ask(m.unit, m.paused), (HelperReply{0, "Moved"}));
    EXPECT_EQ(m.ask(m.paused, m.unit), (HelperReply{0, "Moved"}));
    EXPECT_EQ(m.systemd.active("x.service"), "inactive");
}

TEST(InterruptedMoveTest, ASwapCutShortBeforeItsRecordFollowedIsFinishedWhenAskedAgain) {
    Machine m("active");
    ASSERT_EQ(m.ask(m.unit, m.paused), (HelperReply{0, "Moved"}));
    // The file renamed, its record not yet: where a kill between the two leaves them.
    fs::rename(m.paused, m.removed);
    EXPECT_EQ(m.ask(m.paused, m.removed), (HelperReply{0, "Moved"}));
    EXPECT_EQ(m.ask(m.removed, m.unit), (HelperReply{0, "Moved"}));
    EXPECT_EQ(m.systemd.active("x.service"), "active");
    EXPECT_TRUE(fs::is_empty(m.folders.state));
}

// A paused copy moved aside with its entry, or back by the undo, the daemon killed after the
// rename and before the record followed: asked again, the record follows, and the unit comes back
// as it was paused.
TEST(InterruptedMoveTest, APausedCopysMoveCutShortBeforeItsRecordFollowedIsFinished) {
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "back" : "aside");
        Machine m("active");
        ASSERT_EQ(m.ask(m.unit, m.paused), (HelperReply{0, "Moved"}));
        const std::string aside = m.paused + ".velmo-removed";
        if (back) {
            ASSERT_EQ(m.ask(m.paused, aside), (HelperReply{0, "Moved"}));
        }
        const std::string& from = back ? aside : m.paused;
        const std::string& to = back ? m.paused : aside;
        fs::rename(from, to);
        EXPECT_EQ(m.ask(from, to), (HelperReply{0, "Moved"}));
        if (!back) {
            EXPECT_EQ(m.ask(aside, m.paused), (HelperReply{0, "Moved"}));
        }
        EXPECT_EQ(m.ask(m.paused, m.unit), (HelperReply{0, "Moved"}));
        EXPECT_EQ(m.systemd.active("x.service"), "active");
        EXPECT_TRUE(fs::is_empty(m.folders.state));
    }
}

// Another change of the unit's file cut short with the unit stopped and the file in place: a
// pause under the other suffix (another member's removal) killed after its stop, or a removal's
// undo killed after its rename. Its record is the only note that the unit ran; the pause that
// follows takes it over, so the unit runs again once that pause is undone.
TEST(InterruptedMoveTest, APauseTakesOverTheRecordOfAnotherChangeCutShort) {
    struct Case {
        const char* name;
        std::string cutShortTo; // where the change cut short was taking the file
        bool undoCutShort;      // a removal, then its undo cut short in its reload
        std::string pauseTo;
    };
    const Case cases[] = {
        {"a removal cut short, then a pause", ".velmo-removed", false, ".velmo-disabled"},
        {"a pause cut short, then a removal", ".velmo-disabled", false, ".velmo-removed"},
        {"a removal's undo cut short, then a pause", ".velmo-removed", true, ".velmo-disabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m("active");
        const std::string other = m.unit + c.cutShortTo;
        if (c.undoCutShort) {
            ASSERT_EQ(m.ask(m.unit, other), (HelperReply{0, "Moved"}));
            EXPECT_THROW(m.ask(other, m.unit, "daemon-reload"), Killed);
        } else {
            EXPECT_THROW(m.ask(m.unit, other, "stop"), Killed);
        }
        ASSERT_TRUE(fs::exists(m.unit));
        ASSERT_EQ(m.systemd.active("x.service"), "inactive");
        const std::string aside = m.unit + c.pauseTo;
        EXPECT_EQ(m.ask(m.unit, aside), (HelperReply{0, "Moved"}));
        EXPECT_EQ(m.ask(aside, m.unit), (HelperReply{0, "Moved"}));
        EXPECT_EQ(m.systemd.active("x.service"), "active");
        EXPECT_TRUE(fs::is_empty(m.folders.state));
    }
}

// A pause of a stopped unit killed in its stop (a member's, say); the administrator then starts
// the unit, still in place, and the user pauses it. The pause asked again records it as running,
// as it now is, not as the record cut short said: its Enable starts it again.
TEST(InterruptedMoveTest, APauseResumedAfterTheUnitWasStartedRecordsItAsRunning) {
    Machine m("inactive");
    EXPECT_THROW(m.ask(m.unit, m.paused, "stop"), Killed);
    m.systemd.set("x.service", {"enabled", "active"});
    EXPECT_EQ(m.ask(m.unit, m.paused), (HelperReply{0, "Moved"}));
    EXPECT_EQ(m.systemd.active("x.service"), "inactive");
    EXPECT_EQ(m.ask(m.paused, m.unit), (HelperReply{0, "Moved"}));
    EXPECT_EQ(m.systemd.active("x.service"), "active");
    EXPECT_TRUE(fs::is_empty(m.folders.state));
}

// A unit paused while it ran; the administrator links its paused file back under its own name and
// leaves it stopped, and another member then moves it aside again. The first pause's record is
// no longer the unit's: its Undo brings the file back and starts nothing.
TEST(InterruptedMoveTest, ThePauseRecordOfAFileLinkedBackByHandIsStale) {
    Machine m("active");
    ASSERT_EQ(m.ask(m.unit, m.paused), (HelperReply{0, "Moved"}));
    fs::create_hard_link(m.paused, m.unit);
    EXPECT_EQ(m.ask(m.unit, m.removed), (HelperReply{0, "Moved"}));
    EXPECT_EQ(m.ask(m.paused, m.unit), (HelperReply{0, "Moved"}));
    EXPECT_EQ(m.systemd.active("x.service"), "inactive");
}

// A pause killed in its reload, twice, so that it was never seen through; the administrator then
// puts the file back by hand and leaves the unit stopped. The record of that pause no longer says
// anything: a later pause records the unit as it is, and an Enable from a stale row starts nothing.
TEST(InterruptedMoveTest, ThePauseRecordOfAFilePutBackByHandAfterItsRenameIsStale) {
    for (const bool staleEnable : {false, true}) {
        SCOPED_TRACE(staleEnable ? "a stale Enable" : "a pause and its undo");
        Machine m("active");
        EXPECT_THROW(m.ask(m.unit, m.paused, "daemon-reload"), Killed);
        EXPECT_THROW(m.ask(m.unit, m.paused, "daemon-reload"), Killed);
        fs::rename(m.paused, m.unit);
        if (staleEnable) {
            EXPECT_EQ(m.ask(m.paused, m.unit), (HelperReply{0, "Already enabled"}));
        } else {
            EXPECT_EQ(m.ask(m.unit, m.paused), (HelperReply{0, "Moved"}));
            EXPECT_EQ(m.ask(m.paused, m.unit), (HelperReply{0, "Moved"}));
        }
        EXPECT_EQ(m.systemd.active("x.service"), "inactive");
        EXPECT_TRUE(fs::is_empty(m.folders.state));
    }
}

// A pause killed after its stop, before its rename, and its Undo asked before the pause is asked
// again: the Undo calls the pause off, and the unit that ran runs again. Where systemd does not
// start it, the record stays, marked as that Enable's (never again as the pause's, which the next
// daemon would finish), and the Undo asked again starts it.
TEST(InterruptedMoveTest, AnEnableCallsOffAPauseCutShortBeforeItsRename) {
    Machine m("active");
    EXPECT_THROW(m.ask(m.unit, m.paused, "stop"), Killed);
    m.failing = "start";
    EXPECT_EQ(m.ask(m.paused, m.unit),
              (HelperReply{-1, "Move failed: systemd did not start the unit"}));
    EXPECT_EQ(m.systemd.active("x.service"), "inactive");
    EXPECT_FALSE(fs::is_empty(m.folders.state));
    m.startDaemon();
    EXPECT_TRUE(fs::exists(m.unit)) << "the pause called off is not finished";
    m.failing.clear();
    EXPECT_EQ(m.ask(m.paused, m.unit), (HelperReply{0, "Moved"}));
    EXPECT_EQ(m.systemd.active("x.service"), "active");
    EXPECT_TRUE(fs::exists(m.unit));
    EXPECT_TRUE(fs::is_empty(m.folders.state));
}

// An Enable whose start took effect, though the daemon died before answering or systemctl said it
// failed, is never undone: its file set aside again would leave the unit running with no file. It
// stands, however systemd answers the Enable asked again.
TEST(InterruptedMoveTest, AnEnableWhoseStartTookEffectStands) {
    struct Case {
        const char* name;
        bool killedInStart; // else the start's own answer says it failed
        std::string failing;
    };
    const Case cases[] = {
        {"killed after the start, then no reload", true, "daemon-reload"},
        {"killed after the start, then no start", true, "start"},
        {"a start that said it failed", false, "start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m("active");
        ASSERT_EQ(m.ask(m.unit, m.paused), (HelperReply{0, "Moved"}));
        if (c.killedInStart) {
            EXPECT_THROW(m.ask(m.paused, m.unit, "start"), Killed);
        }
        m.failing = c.failing;
        m.failingTakesEffect = true;
        EXPECT_EQ(m.ask(m.paused, m.unit), (HelperReply{0, "Moved"}));
        EXPECT_EQ(m.systemd.active("x.service"), "active");
        EXPECT_TRUE(fs::exists(m.unit));
        EXPECT_FALSE(fs::exists(m.paused));
        EXPECT_TRUE(fs::is_empty(m.folders.state));
    }
}

} // namespace
} // namespace velmo::helper
