#include "tests/helper/DiskFaults.h"
#include "tests/helper/UnitWorld.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace velmo::helper {
namespace {

namespace fs = std::filesystem;
namespace disk = test::disk;
using protocol::HelperReply;
using test::Killed;
using test::UnitWorld;

// The names a line must give for a change: the files renamed or removed, a record by the name it
// is kept for, a systemctl call by its verb.
std::vector<std::string> namesIn(const std::string& change) {
    std::istringstream words(change);
    std::string verb;
    words >> verb;
    if (verb == "systemctl") {
        std::string what;
        words >> what;
        return {"asking systemctl " + what};
    }
    std::vector<std::string> names;
    std::string path;
    while (words >> path) {
        std::string name = fs::path(path).filename().string();
        for (const std::string suffix : {".state.new", ".state"}) {
            if (name.ends_with(suffix)) {
                name.resize(name.size() - suffix.size());
                break;
            }
        }
        names.push_back(name);
    }
    return names;
}

// Each change the daemon is about to make, against the last line it wrote: a daemon killed just
// after it made the change leaves that line, so the line must say the change and for whom.
struct LinesBeforeChanges {
    velmo::test::LogCapture lines;
    std::string by;
    std::vector<std::string> untold;
    int changes = 0;

    explicit LinesBeforeChanges(UnitWorld& w)
        : by("(by uid " + std::to_string(w.member.uid) + " ") {
        disk::watch({w.folders.units, w.folders.state},
                    [this](const std::string& change) { before(change); });
        auto answer = w.runner.respond;
        w.runner.respond = [this, answer](const test::FakeToolRunner::Call& call) {
            const std::string& verb = call.arguments.at(0);
            if (verb == "stop" || verb == "start" || verb == "daemon-reload") {
                before("systemctl " + verb);
            }
            return answer(call);
        };
    }
    ~LinesBeforeChanges() { disk::unwatch(); }
    LinesBeforeChanges(const LinesBeforeChanges&) = delete;
    LinesBeforeChanges& operator=(const LinesBeforeChanges&) = delete;

    void before(const std::string& change) {
        ++changes;
        const std::string last = lines.lines.empty() ? std::string() : lines.lines.back();
        bool told = last.find(by) != std::string::npos;
        for (const auto& name : namesIn(change)) {
            told = told && last.find(name) != std::string::npos;
        }
        if (!told) {
            untold.push_back(change + " after \"" + last + "\"");
        }
    }
};

// Every rename, record written, moved or dropped, and unit stopped, started or reloaded is told,
// with the uid of the member it is made for, before it is made: also what a failed move puts
// back, and what the next daemon finishes of a member's change cut short.
TEST(ChangeLineOrderTest, EveryChangeIsToldForItsMemberBeforeItIsMade) {
    const HelperReply moved{0, "Moved"};
    struct Case {
        const char* name;
        std::function<void(UnitWorld&)> steps;
    };
    const Case cases[] = {
        {"paused, removed, the removal undone, enabled",
         [&](UnitWorld& w) {
             EXPECT_EQ(w.ask(w.unit, w.paused), moved);
             EXPECT_EQ(w.ask(w.paused, w.removed), moved);
             EXPECT_EQ(w.ask(w.removed, w.paused), moved);
             EXPECT_EQ(w.ask(w.paused, w.unit), moved);
         }},
        {"removed beside a paused copy, and both back",
         [&](UnitWorld& w) {
             EXPECT_EQ(w.ask(w.unit, w.paused), moved);
             w.folders.dir.write("system/x.service", "[Service]\n# another");
             EXPECT_EQ(w.ask(w.paused, w.pausedAside), moved);
             EXPECT_EQ(w.ask(w.unit, w.removed), moved);
             EXPECT_EQ(w.ask(w.removed, w.unit), moved);
             EXPECT_EQ(w.ask(w.pausedAside, w.paused), moved);
         }},
        {"an Enable that systemd does not follow",
         [&](UnitWorld& w) {
             EXPECT_EQ(w.ask(w.unit, w.paused), moved);
             auto answer = w.runner.respond;
             w.runner.respond = [answer](const test::FakeToolRunner::Call& call) {
                 auto answered = answer(call);
                 return call.arguments.at(0) == "daemon-reload"
                            ? std::optional<CommandResult>(CommandResult{1, "", "Failed\n"})
                            : answered;
             };
             EXPECT_EQ(w.ask(w.paused, w.unit).exitCode, -1);
             EXPECT_TRUE(fs::exists(w.paused));
         }},
        {"a pause whose record cannot follow its rename",
         [&](UnitWorld& w) {
             disk::arm(disk::Fault::full, w.folders.state, 1);
             EXPECT_EQ(w.ask(w.unit, w.paused).exitCode, -1);
             disk::disarm();
             EXPECT_TRUE(fs::exists(w.unit));
         }},
        {"an Enable killed twice, finished by the next daemon",
         [&](UnitWorld& w) {
             EXPECT_EQ(w.ask(w.unit, w.paused), moved);
             EXPECT_THROW(w.ask(w.paused, w.unit, "daemon-reload"), Killed);
             EXPECT_THROW(w.ask(w.paused, w.unit, "daemon-reload"), Killed);
             w.startDaemon();
             EXPECT_TRUE(w.running());
         }},
        {"a pause killed after its stop, finished by the next daemon",
         [&](UnitWorld& w) {
             EXPECT_THROW(w.ask(w.unit, w.paused, "stop"), Killed);
             w.startDaemon();
             EXPECT_TRUE(fs::exists(w.paused));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnitWorld w(true);
        LinesBeforeChanges watch(w);
        c.steps(w);
        watch.lines.stop();
        EXPECT_GT(watch.changes, 3);
        EXPECT_EQ(watch.untold, std::vector<std::string>{});
    }
}

} // namespace
} // namespace velmo::helper
