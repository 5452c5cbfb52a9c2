#include "tests/helper/UnitWorld.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velmo::helper {
namespace {

namespace fs = std::filesystem;
using protocol::HelperReply;
using test::Killed;
using test::UnitWorld;

// Until the clock the file system stamps files with has moved past `path`'s last write, so that a
// change made next is stamped later than it.
void waitPast(const std::string& path) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    timespec now{};
    do {
        const timespec pause{0, 500'000};
        ::nanosleep(&pause, nullptr);
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec < st.st_mtim.tv_sec ||
             (now.tv_sec == st.st_mtim.tv_sec && now.tv_nsec <= st.st_mtim.tv_nsec));
}

// A pause of a running unit whose daemon was killed part-way, with the app killed too before it
// asked again; then the next daemon starts, and the app's retry, or the user's Undo or Enable,
// comes before or after it. The machine ends as the user last asked: paused after the pause
// (whoever finishes it, and finishing it starts nothing), running after the Undo or Enable.
TEST(CutShortFinishTest, APauseCutShortEndsAsTheUserLastAsked) {
    const HelperReply moved{0, "Moved"};
    struct Case {
        const char* name;
        std::string killAt;
        bool beforeItTakesEffect;
        std::function<void(UnitWorld&)> then;
        bool paused;
    };
    const Case cases[] = {
        {"killed after its stop, nobody asks again", "stop", false,
         [](UnitWorld& w) { w.startDaemon(); }, true},
        {"killed after its rename", "daemon-reload", false, [](UnitWorld& w) { w.startDaemon(); },
         true},
        {"killed before its stop", "stop", true, [](UnitWorld& w) { w.startDaemon(); }, false},
        {"the app's retry, then the next daemon", "stop", false,
         [&](UnitWorld& w) {
             EXPECT_EQ(w.ask(w.unit, w.paused), moved);
             w.startDaemon();
         },
         true},
        {"the next daemon, then the app's retry", "stop", false,
         [](UnitWorld& w) {
             w.startDaemon();
             EXPECT_EQ(w.ask(w.unit, w.paused), (HelperReply{0, "Source already gone"}));
         },
         true},
        {"killed before its stop, the next daemon, then the app's retry", "stop", true,
         [&](UnitWorld& w) {
             w.startDaemon();
             EXPECT_EQ(w.ask(w.unit, w.paused), moved);
         },
         true},
        {"the Undo, then the next daemon", "stop", false,
         [](UnitWorld& w) {
             EXPECT_EQ(w.ask(w.paused, w.unit), (HelperReply{0, "Already enabled"}));
             w.startDaemon();
         },
         false},
        {"the next daemon, then the Enable", "stop", false,
         [&](UnitWorld& w) {
             w.startDaemon();
             EXPECT_EQ(w.ask(w.paused, w.unit), moved);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnitWorld w(true);
        EXPECT_THROW(w.ask(w.unit, w.paused, c.killAt, c.beforeItTakesEffect), Killed);
        c.then(w);
        EXPECT_EQ(fs::exists(w.paused), c.paused);
        EXPECT_EQ(fs::exists(w.unit), !c.paused);
        EXPECT_EQ(w.running(), !c.paused);
        if (c.paused) {
            // The record says so, with nothing left to do: the row's Enable brings the unit back
            // running.
            const auto record = UnitStateRecord(w.folders.state).read("x.service.velmo-disabled");
            ASSERT_TRUE(record.has_value());
            EXPECT_TRUE(record->wasActive);
            EXPECT_FALSE(record->pausing || record->reloading);
            const auto starts = w.runner.calls().size();
            w.startDaemon();
            EXPECT_EQ(w.runner.calls().size(), starts) << "a second daemon finds nothing to do";
            EXPECT_EQ(w.ask(w.paused, w.unit), moved);
            EXPECT_TRUE(w.running());
        }
        EXPECT_TRUE(fs::is_empty(w.folders.state));
    }
}

// What the next daemon cannot tell through, it leaves as it is or calls off; it never pauses a
// unit that runs, nor one whose file has changed since the pause began (a file put back by hand
// looks like that), nor one the administrator disabled since.
TEST(CutShortFinishTest, TheNextDaemonFinishesOnlyAPauseItCanTellThrough) {
    struct Case {
        const char* name;
        std::function<void(UnitWorld&)> since;
        bool recordStays;
        bool running;
    };
    const Case cases[] = {
        {"the unit started since",
         [](UnitWorld& w) {
             w.systemd.set("x.service", {"enabled", "active"});
         },
         false, true},
        {"the unit disabled since",
         [](UnitWorld& w) {
             w.systemd.set("x.service", {"disabled", "inactive"});
         },
         false, false},
        {"the file moved aside and back by hand",
         [](UnitWorld& w) {
             fs::rename(w.unit, w.paused);
             fs::rename(w.paused, w.unit);
         },
         true, false},
        {"the file's mode changed",
         [](UnitWorld& w) {
             fs::permissions(w.unit, fs::perms::group_write, fs::perm_options::add);
         },
         true, false},
        {"systemd does not say whether it runs",
         [](UnitWorld& w) {
             w.runner.respond = [answer = w.runner.respond](const test::FakeToolRunner::Call& c) {
                 return c.arguments.at(0) == "is-active"
                            ? std::optional<CommandResult>(CommandResult{1, "", "no bus\n"})
                            : answer(c);
             };
         },
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnitWorld w(true);
        EXPECT_THROW(w.ask(w.unit, w.paused, "stop"), Killed);
        waitPast(w.folders.state + "/x.service.velmo-disabled.state");
        c.since(w);
        w.startDaemon();
        EXPECT_TRUE(fs::exists(w.unit));
        EXPECT_FALSE(fs::exists(w.paused));
        EXPECT_EQ(w.running(), c.running);
        EXPECT_EQ(fs::is_empty(w.folders.state), !c.recordStays);
    }
}

} // namespace
} // namespace velmo::helper
