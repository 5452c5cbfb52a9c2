#include "helper/StartupEntryMover.h"
#include "tests/helper/FakeSystemd.h"
#include "tests/helper/FakeToolRunner.h"
#include "tests/helper/ServiceFixture.h"

#include <gtest/gtest.h>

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
    {
        std::lock_guard lock(eventsMutex);
        events.clear();
    }
    const std::string unit = folders.units + "/x.service";
    EXPECT_EQ(mover.move(unit, unit + ".velmo-disabled"), (HelperReply{0, "Moved"}));
    record("reply");
    EXPECT_EQ(mover.move(unit + ".velmo-disabled", unit), (HelperReply{0, "Moved"}));
    record("reply");
    const std::string entry = folders.autostart + "/x.desktop";
    EXPECT_EQ(mover.move(entry, entry + ".velmo-disabled"), (HelperReply{0, "Moved"}));
    record("reply");

    std::vector<std::string> seen;
    {
        std::lock_guard lock(eventsMutex);
        for (const auto& e : events) {
            // Only the folders: the state record's own file is flushed too.
            if (!e.starts_with("fsync ") || e == "fsync " + folders.units ||
                e == "fsync " + folders.autostart || e == "fsync " + folders.state) {
                seen.push_back(e);
            }
        }
    }
    // The record of a pause is on disk before the rename, and the record of a file brought
    // back is gone before systemd is asked to start anything.
    const std::vector<std::string> expected = {"systemctl is-enabled",
                                               "systemctl is-active",
                                               "systemctl stop",
                                               "fsync " + folders.state,
                                               "fsync " + folders.units,
                                               "systemctl daemon-reload",
                                               "reply",
                                               "fsync " + folders.units,
                                               "fsync " + folders.state,
                                               "systemctl daemon-reload",
                                               "systemctl start",
                                               "reply",
                                               "fsync " + folders.autostart,
                                               "reply"};
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace velmo::helper
