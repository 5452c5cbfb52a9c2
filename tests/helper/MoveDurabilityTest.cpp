#include "helper/StartupEntryMover.h"
#include "tests/helper/FakeSystemd.h"
#include "tests/helper/FakeToolRunner.h"
#include "tests/helper/ServiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// What reached the disk and when, against the tools' calls: this binary's fsync records the path
// of every descriptor it is asked to flush, then flushes it.
std::mutex eventsMutex;
std::vector<std::string> events;

void record(std::string event) {
    std::lock_guard lock(eventsMutex);
    events.push_back(std::move(event));
}

void clearEvents() {
    std::lock_guard lock(eventsMutex);
    events.clear();
}

// The events so far but the flushes of anything other than `folders`: the state record's own
// file is flushed too.
std::vector<std::string> eventsOf(const std::vector<std::string>& folders) {
    std::lock_guard lock(eventsMutex);
    std::vector<std::string> seen;
    for (const auto& e : events) {
        const bool ofAFolder =
            std::any_of(folders.begin(), folders.end(),
                        [&e](const std::string& f) { return e == "fsync " + f; });
        if (!e.starts_with("fsync ") || ofAFolder) {
            seen.push_back(e);
        }
    }
    return seen;
}

} // namespace

extern "C" int fsync(int fd) {
    char path[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    record("fsync " + std::string(path, n > 0 ? static_cast<std::size_t>(n) : 0));
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace velmo::helper {
namespace {

using protocol::HelperReply;
using test::FakeToolRunner;

TEST(MoveDurabilityTest, TheRenameReachesTheDiskBeforeSystemdOrTheCallerHearsOfIt) {
    test::ServiceFolders folders;
    const auto config = folders.config();
    FakeToolRunner runner;
    test::FakeSystemd systemd(runner);
    systemd.set("x.service", {"enabled", "active"});
    runner.onRun = [](const FakeToolRunner::Call& call) {
        record("systemctl " + call.arguments.at(0));
    };
    StartupEntryMover mover(config, runner);
    folders.dir.write("system/x.service", "[Service]");
    folders.dir.write("autostart/x.desktop", "[Desktop Entry]");
    clearEvents();
    const std::string unit = folders.units + "/x.service";
    EXPECT_EQ(mover.move(unit, unit + ".velmo-disabled"), (HelperReply{0, "Moved"}));
    record("reply");
    EXPECT_EQ(mover.move(unit + ".velmo-disabled", unit), (HelperReply{0, "Moved"}));
    record("reply");
    const std::string entry = folders.autostart + "/x.desktop";
    EXPECT_EQ(mover.move(entry, entry + ".velmo-disabled"), (HelperReply{0, "Moved"}));
    record("reply");

    const auto seen = eventsOf({folders.units, folders.autostart, folders.state});
    // The record of a pause is on disk before the stop, is marked as past its rename before
    // systemd is asked to reload, and is marked seen through only once it has been asked; the
    // record of a file brought back is marked as being enabled before the rename, and goes only
    // once systemd has been asked to start the unit. A crash at any step leaves a record to finish
    // from, and only what began is finished.
    const std::vector<std::string> expected = {"systemctl is-enabled",
                                               "systemctl is-active",
                                               "fsync " + folders.state,
                                               "systemctl stop",
                                               "fsync " + folders.units,
                                               "fsync " + folders.state,
                                               "systemctl daemon-reload",
                                               "fsync " + folders.state,
                                               "reply",
                                               "fsync " + folders.state,
                                               "fsync " + folders.units,
                                               "systemctl daemon-reload",
                                               "systemctl is-enabled",
                                               "systemctl start",
                                               "fsync " + folders.state,
                                               "reply",
                                               "fsync " + folders.autostart,
                                               "reply"};
    EXPECT_EQ(seen, expected);
}

// What lies under a destination name is dealt with, durably, before the file that takes the name
// arrives: a crash in between leaves no record rather than another file's, and no copy lost.
TEST(MoveDurabilityTest, WhatIsInTheWayGoesDurablyBeforeTheFileThatTakesItsName) {
    test::ServiceFolders folders;
    const auto config = folders.config();
    FakeToolRunner runner;
    StartupEntryMover mover(config, runner);
    // A unit both paused and removed, the same file twice, each with its record.
    folders.dir.write("system/x.service.velmo-disabled", "[Service]");
    folders.dir.write("system/x.service.velmo-removed", "[Service]");
    const UnitStateRecord records(folders.state);
    ASSERT_TRUE(records.save("x.service.velmo-disabled", {true, false}));
    ASSERT_TRUE(records.save("x.service.velmo-removed", {false, false}));
    // An entry paused before, whose content has changed since.
    folders.dir.write("autostart/x.desktop", "new");
    folders.dir.write("autostart/x.desktop.velmo-disabled", "old");
    clearEvents();
    const std::string unit = folders.units + "/x.service";
    EXPECT_EQ(mover.move(unit + ".velmo-disabled", unit + ".velmo-removed"),
              (HelperReply{0, "Moved"}));
    record("reply");
    const std::string entry = folders.autostart + "/x.desktop";
    EXPECT_EQ(mover.move(entry, entry + ".velmo-disabled"), (HelperReply{0, "Moved"}));
    record("reply");

    const auto seen = eventsOf({folders.units, folders.autostart, folders.state});
    const std::vector<std::string> expected = {
        "fsync " + folders.state,     // the removed copy's record dropped
        "fsync " + folders.units,     // the paused copy over the removed one
        "fsync " + folders.state,     // its record with it
        "reply",                      //
        "fsync " + folders.autostart, // the older copy kept as x.desktop.velmo-old
        "fsync " + folders.autostart, // the entry paused
        "reply"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(records.read("x.service.velmo-removed"), (UnitStateRecord::State{true, false}));
}

// A paused unit's copy set aside with its entry, and brought back: the rename reaches the disk,
// then the record that follows it, before the reply.
TEST(MoveDurabilityTest, APausedCopysRecordFollowsItDurablyBeforeTheReply) {
    test::ServiceFolders folders;
    const auto config = folders.config();
    FakeToolRunner runner;
    StartupEntryMover mover(config, runner);
    folders.dir.write("system/x.service.velmo-disabled", "[Service]");
    const UnitStateRecord records(folders.state);
    ASSERT_TRUE(records.save("x.service.velmo-disabled", {true, false}));
    clearEvents();
    const std::string paused = folders.units + "/x.service.velmo-disabled";
    EXPECT_EQ(mover.move(paused, paused + ".velmo-removed"), (HelperReply{0, "Moved"}));
    record("reply");
    EXPECT_EQ(records.read("x.service.velmo-disabled.velmo-removed"),
              (UnitStateRecord::State{true, false}));
    EXPECT_EQ(mover.move(paused + ".velmo-removed", paused), (HelperReply{0, "Moved"}));
    record("reply");

    const auto seen = eventsOf({folders.units, folders.state});
    const std::vector<std::string> expected = {
        "fsync " + folders.units, "fsync " + folders.state, "reply",
        "fsync " + folders.units, "fsync " + folders.state, "reply"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(records.read("x.service.velmo-disabled"), (UnitStateRecord::State{true, false}));
    EXPECT_TRUE(runner.calls().empty());
}

} // namespace
} // namespace velmo::helper
