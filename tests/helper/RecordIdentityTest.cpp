#include "tests/helper/UnitWorld.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace velmo::helper {
namespace {

namespace fs = std::filesystem;
using protocol::HelperReply;
using test::Killed;
using test::UnitWorld;

bool logged(const velmo::test::LogCapture& log, const std::string& part) {
    return std::any_of(log.lines.begin(), log.lines.end(),
                       [&part](const std::string& l) { return l.find(part) != std::string::npos; });
}

// A record describes one file. The unit's file it was written for is deleted (with the unit
// disabled), and later a new unit is written under the same name, enabled and never started:
// whatever the record said of the old file (that it ran, that its Enable or its pause was cut
// short), the new unit starts on none of it, whoever comes next, and the record goes with a line
// saying why.
TEST(RecordIdentityTest, ARecordWhoseFileIsGoneStartsNothing) {
    const HelperReply moved{0, "Moved"};
    struct Left {
        const char* name;
        std::function<void(UnitWorld&)> make;
    };
    const Left lefts[] = {
        {"an Enable cut short twice",
         [&](UnitWorld& w) {
             ASSERT_EQ(w.ask(w.unit, w.paused), moved);
             EXPECT_THROW(w.ask(w.paused, w.unit, "daemon-reload"), Killed);
             EXPECT_THROW(w.ask(w.paused, w.unit, "daemon-reload"), Killed);
         }},
        {"a pause cut short after its stop",
         [&](UnitWorld& w) { EXPECT_THROW(w.ask(w.unit, w.paused, "stop"), Killed); }},
        {"a pause made", [&](UnitWorld& w) { ASSERT_EQ(w.ask(w.unit, w.paused), moved); }},
    };
    struct Next {
        const char* name;
        std::function<void(UnitWorld&)> ask;
    };
    const Next nexts[] = {
        {"the next daemon starts", [](UnitWorld& w) { w.startDaemon(); }},
        {"a stale row's Enable", [](UnitWorld& w) { w.ask(w.paused, w.unit); }},
        {"a Disable, then an Enable",
         [](UnitWorld& w) {
             w.ask(w.unit, w.paused);
             w.ask(w.paused, w.unit);
         }},
    };
    for (const auto& left : lefts) {
        for (const auto& next : nexts) {
            SCOPED_TRACE(std::string(left.name) + ", then " + next.name);
            UnitWorld w(true);
            left.make(w);
            ASSERT_FALSE(fs::is_empty(w.folders.state));
            // Deleted and disabled; then a unit of that name written anew, enabled, not started.
            fs::remove(w.unit);
            fs::remove(w.paused);
            w.systemd.set("x.service", {"disabled", "inactive"});
            w.folders.dir.write("system/x.service", "[Service]\n# new");
            w.systemd.set("x.service", {"enabled", "inactive"});
            velmo::test::LogCapture log;
            next.ask(w);
            log.stop();
            EXPECT_FALSE(w.running());
            EXPECT_TRUE(fs::is_empty(w.folders.state));
            EXPECT_TRUE(logged(log, "the record of x.service.velmo-disabled dropped"));
        }
    }
}

// The same for a file written anew under the name set aside (a copy restored from a backup, say):
// the record of the paused file says nothing of it, and the Enable starts nothing.
TEST(RecordIdentityTest, AFileWrittenAnewUnderThePausedNameIsNotThePausedOne) {
    UnitWorld w(true);
    ASSERT_EQ(w.ask(w.unit, w.paused), (HelperReply{0, "Moved"}));
    fs::remove(w.paused);
    w.folders.dir.write("system/x.service.velmo-disabled", "[Service]");
    EXPECT_EQ(w.ask(w.paused, w.unit), (HelperReply{0, "Moved"}));
    EXPECT_FALSE(w.running());
    EXPECT_TRUE(fs::is_empty(w.folders.state));
}

// Records written by the version before this one name no file and no member, and still read as
// they did where they can be believed: a unit paused while it ran starts when enabled, and an
// Enable cut short with its file older than its record is finished by the next daemon. Of a unit
// file written after the record, that record says nothing.
TEST(RecordIdentityTest, RecordsOfTheVersionBeforeStillReadWhereTheyCanBeBelieved) {
    struct Case {
        const char* name;
        std::string text;
        bool fileAside;
        bool fileWrittenAfter; // the unit's file born after the record was last written
        bool starts;
    };
    const Case cases[] = {
        {"a finished pause", "active\n", true, false, true},
        {"an Enable cut short", "active\nenabling\n", false, false, true},
        {"an Enable cut short, the unit written anew since", "active\nenabling\n", false, true,
         false},
        {"a pause cut short, the unit written anew since", "active\npausing\n", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnitWorld w(false);
        if (c.fileAside) {
            fs::rename(w.unit, w.paused);
        }
        const std::string record =
            w.folders.dir.write("state/x.service.velmo-disabled.state", c.text);
        fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write);
        struct statx st {};
        ASSERT_EQ(::statx(AT_FDCWD, (c.fileAside ? w.paused : w.unit).c_str(), 0, STATX_BTIME, &st),
                  0);
        if ((st.stx_mask & STATX_BTIME) == 0) {
            GTEST_SKIP() << "the test folder's filesystem keeps no birth times";
        }
        // The record's time set against the file's birth, a day either way.
        const time_t when =
            static_cast<time_t>(st.stx_btime.tv_sec) + (c.fileWrittenAfter ? -86400 : 86400);
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, record.c_str(), times, 0), 0);
        w.startDaemon();
        if (c.fileAside) {
            EXPECT_EQ(w.ask(w.paused, w.unit), (HelperReply{0, "Moved"}));
        } else {
            w.ask(w.paused, w.unit);
        }
        EXPECT_EQ(w.running(), c.starts);
        EXPECT_TRUE(fs::exists(w.unit));
        EXPECT_TRUE(fs::is_empty(w.folders.state));
    }
}

} // namespace
} // namespace velmo::helper
