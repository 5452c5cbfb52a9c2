#include "helper/FileIdentity.h"
#include "helper/UnitStateRecord.h"
#include "runtime/UniqueFd.h"
#include "tests/helper/DiskFaults.h"
#include "tests/helper/UnitWorld.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmo::helper {
namespace {

namespace fs = std::filesystem;
namespace disk = test::disk;
using protocol::HelperReply;
using test::Killed;
using test::UnitWorld;
using State = UnitStateRecord::State;

// What the records in the state folder say that the disk does not bear out. Each describes the
// file it names: a mark of a change cut short in place, the unit's file under its own name with
// nothing under the record's; any other, the file under the record's own name. None is half
// written, and no temporary file is left.
std::string untruths(const UnitWorld& w) {
    const UnitStateRecord records(w.folders.state);
    const runtime::UniqueFd dir(::open(w.folders.units.c_str(), O_RDONLY | O_DIRECTORY));
    std::string found;
    for (const auto& e : fs::directory_iterator(w.folders.state)) {
        const std::string file = e.path().filename().string();
        if (!file.ends_with(".state")) {
            found += file + " is left over; ";
            continue;
        }
        const std::string name = file.substr(0, file.size() - std::string(".state").size());
        const auto state = records.read(name);
        if (!state || !state->file) {
            found += name + " does not read whole; ";
            continue;
        }
        const std::string where = state->cutShortInPlace() ? "x.service" : name;
        const auto facts = factsOf(dir.get(), where);
        if (!facts || !facts->identity.sameFileAs(*state->file)) {
            found += name + " names no file under " + where + "; ";
        }
        if (state->cutShortInPlace() && fs::exists(w.folders.units + "/" + name)) {
            found += name + " marks a change of the file in place, and a file lies under it; ";
        }
    }
    return found;
}

std::optional<State> recordOf(const UnitWorld& w, const std::string& path) {
    return UnitStateRecord(w.folders.state).read(fs::path(path).filename().string());
}

enum class Kind {
    pause,  // the unit's file set aside, the unit stopped
    enable, // the file back, the unit started if it ran
    carry,  // a file set aside moved to another name set aside, its record along
};

struct Move {
    const char* name;
    bool running;
    Kind kind;
    std::function<void(UnitWorld&)> before; // made with no fault
    const std::string UnitWorld::*from;
    const std::string UnitWorld::*to;
};

void pause(UnitWorld& w) {
    ASSERT_EQ(w.ask(w.unit, w.paused), (HelperReply{0, "Moved"}));
}

// Where a daemon killed between a pause's rename and the record that follows it leaves the
// entry: its file aside, its unit stopped, its record still saying the rename is to come.
void diedAfterRename(UnitWorld& w) {
    EXPECT_THROW(w.ask(w.unit, w.paused, "stop"), Killed);
    fs::rename(w.unit, w.paused);
}

const Move kMoves[] = {
    {"a pause of a running unit", true, Kind::pause, {}, &UnitWorld::unit, &UnitWorld::paused},
    {"a pause of a stopped unit", false, Kind::pause, {}, &UnitWorld::unit, &UnitWorld::paused},
    {"a removal of a running unit", true, Kind::pause, {}, &UnitWorld::unit, &UnitWorld::removed},
    {"a pause asked again after the daemon died in its stop", true, Kind::pause,
     [](UnitWorld& w) { EXPECT_THROW(w.ask(w.unit, w.paused, "stop"), Killed); }, &UnitWorld::unit,
     &UnitWorld::paused},
    {"a pause asked again after the daemon died between its rename and its record", true,
     Kind::pause, diedAfterRename, &UnitWorld::unit, &UnitWorld::paused},
    {"an Enable", true, Kind::enable, pause, &UnitWorld::paused, &UnitWorld::unit},
    {"a removal's undo", true, Kind::enable,
     [](UnitWorld& w) {
         ASSERT_EQ(w.ask(w.unit, w.removed), (HelperReply{0, "Moved"}));
     },
     &UnitWorld::removed, &UnitWorld::unit},
    {"a paused unit removed", true, Kind::carry, pause, &UnitWorld::paused, &UnitWorld::removed},
    {"a paused copy set aside with its entry", true, Kind::carry, pause, &UnitWorld::paused,
     &UnitWorld::pausedAside},
    {"a paused copy brought back by the removal's undo", true, Kind::carry,
     [](UnitWorld& w) {
         pause(w);
         ASSERT_EQ(w.ask(w.paused, w.pausedAside), (HelperReply{0, "Moved"}));
     },
     &UnitWorld::pausedAside, &UnitWorld::paused},
};

// Done only when the record says what was done; failed, with everything as it was.
void expectAnswerTold(UnitWorld& w, const Move& m, const HelperReply& reply) {
    const std::string& from = w.*m.from;
    const std::string& to = w.*m.to;
    const bool done = reply == HelperReply{0, "Moved"};
    EXPECT_TRUE(done || reply.exitCode == -1) << reply.output;
    EXPECT_EQ(fs::exists(to), done);
    EXPECT_EQ(fs::exists(from), !done);
    switch (m.kind) {
    case Kind::pause: {
        const auto record = recordOf(w, to);
        EXPECT_EQ(record.has_value(), done);
        if (record) {
            EXPECT_EQ(record->wasActive, m.running);
            EXPECT_FALSE(record->cutShortInPlace());
        }
        EXPECT_EQ(w.running(), m.running && !done);
        break;
    }
    case Kind::enable: {
        const auto record = recordOf(w, from);
        EXPECT_EQ(record.has_value(), !done);
        if (record) {
            EXPECT_EQ(*record,
                      (State{m.running, false, false, false, record->file, record->askedBy}));
        }
        EXPECT_EQ(w.running(), m.running && done);
        break;
    }
    case Kind::carry: {
        const auto record = recordOf(w, done ? to : from);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->wasActive, m.running);
        EXPECT_FALSE(record->cutShortInPlace());
        EXPECT_FALSE(recordOf(w, done ? from : to).has_value());
        break;
    }
    }
}

// Whatever the fault left, the unit comes back as it was paused: the Enable of wherever its file
// lies starts it only if it ran.
void enableAgain(UnitWorld& w, const Move& m) {
    if (fs::exists(w.pausedAside)) {
        ASSERT_EQ(w.ask(w.pausedAside, w.paused), (HelperReply{0, "Moved"}));
    }
    for (const std::string* aside : {&w.paused, &w.removed}) {
        if (fs::exists(*aside)) {
            EXPECT_EQ(w.ask(*aside, w.unit), (HelperReply{0, "Moved"}));
        }
    }
    EXPECT_EQ(w.running(), m.running);
    EXPECT_TRUE(fs::exists(w.unit));
}

// The README's hand restore, with the record left and the unit left stopped on purpose: nothing
// the daemon does next, nor the user asks, starts it.
void restoreByHandLeavingItStopped(UnitWorld& w, const Move& m) {
    const std::string& from = w.*m.from;
    const std::string& to = w.*m.to;
    if (fs::exists(to)) {
        fs::rename(to, from);
    }
    w.systemd.set("x.service", {"enabled", "inactive"});
    w.startDaemon();
    EXPECT_TRUE(fs::exists(from));
    w.ask(to, from);
    EXPECT_FALSE(w.running()) << "a stale row's Enable";
    w.ask(from, to);
    w.ask(to, from);
    EXPECT_FALSE(w.running()) << "a Disable, then an Enable";
}

// A record folder with room for a few more writes, or a write, sync or rename in it that fails
// once, at each of the move's writes in turn: a move is answered done only when its record says
// what was done, and a failed one leaves the disk, the unit and the records as they were. No
// record ever says what the disk does not bear out, so what comes next ends as the user asks.
TEST(RecordFaultTest, AMoveIsDoneOnlyWhenItsRecordSaysSo) {
    using FollowUp = void (*)(UnitWorld&, const Move&);
    for (const auto& m : kMoves) {
        std::vector<std::pair<const char*, FollowUp>> followUps = {{"enabled again", enableAgain}};
        if (m.kind == Kind::pause) {
            followUps.emplace_back("put back by hand", restoreByHandLeavingItStopped);
        }
        for (const auto fault : {disk::Fault::full, disk::Fault::ioError}) {
            for (const auto& [then, followUp] : followUps) {
                for (int allowed = 0;; ++allowed) {
                    SCOPED_TRACE(std::string(m.name) + ", " +
                                 (fault == disk::Fault::full ? "full" : "I/O error") + " after " +
                                 std::to_string(allowed) + ", then " + then);
                    UnitWorld w(m.running);
                    if (m.before) {
                        m.before(w);
                    }
                    disk::arm(fault, w.folders.state, allowed);
                    const HelperReply reply = w.ask(w.*m.from, w.*m.to);
                    const bool hit = disk::faultsMade() > 0;
                    disk::disarm();
                    expectAnswerTold(w, m, reply);
                    EXPECT_EQ(untruths(w), "");
                    followUp(w, m);
                    EXPECT_EQ(untruths(w), "");
                    if (!hit) {
                        break;
                    }
                    ASSERT_LT(allowed, 40) << "the move never got past its writes";
                }
            }
        }
    }
}

// The disk fails as above while systemd does not follow one of its calls either, so a move puts
// back what it did and its record must say so too: where it cannot, it says nothing rather than
// something false. A move said done is recorded as done, no failed one leaves the mark of a pause
// (which the next daemon would finish), and a file put back by hand beside whatever record is
// left, with its unit left stopped, is never started.
TEST(RecordFaultTest, AMoveSystemdDoesNotFollowLeavesNoFalseRecordEither) {
    for (const auto& m : kMoves) {
        for (const std::string failing : {"stop", "start", "daemon-reload"}) {
            for (const auto fault : {disk::Fault::full, disk::Fault::ioError}) {
                for (int allowed = 0;; ++allowed) {
                    SCOPED_TRACE(std::string(m.name) + ", " + failing + " failing, " +
                                 (fault == disk::Fault::full ? "full" : "I/O error") + " after " +
                                 std::to_string(allowed));
                    UnitWorld w(m.running);
                    if (m.before) {
                        m.before(w);
                    }
                    auto answer = w.runner.respond;
                    w.runner.respond = [answer, failing](const test::FakeToolRunner::Call& call) {
                        return call.arguments.at(0) == failing
                                   ? std::optional<CommandResult>(CommandResult{1, "", "Failed\n"})
                                   : answer(call);
                    };
                    disk::arm(fault, w.folders.state, allowed);
                    const HelperReply reply = w.ask(w.*m.from, w.*m.to);
                    const bool hit = disk::faultsMade() > 0;
                    disk::disarm();
                    w.runner.respond = answer;
                    EXPECT_EQ(untruths(w), "");
                    const std::string& told = reply.exitCode == 0 ? w.*m.to : w.*m.from;
                    EXPECT_TRUE(fs::exists(told)) << reply.output;
                    for (const std::string* name : {&w.paused, &w.removed, &w.pausedAside}) {
                        const auto record = recordOf(w, *name);
                        EXPECT_FALSE(record && record->pausing) << *name;
                    }
                    if (m.kind == Kind::pause && reply.exitCode == 0) {
                        const auto record = recordOf(w, w.*m.to);
                        EXPECT_TRUE(record && !record->cutShortInPlace());
                    }
                    for (const std::string* aside : {&w.paused, &w.removed, &w.pausedAside}) {
                        if (fs::exists(*aside) && !fs::exists(w.unit)) {
                            fs::rename(*aside, w.unit);
                            w.systemd.set("x.service", {"enabled", "inactive"});
                            w.startDaemon();
                            w.ask(*aside, w.unit);
                            EXPECT_FALSE(w.running()) << "put back by hand from " << *aside;
                        }
                    }
                    if (!hit) {
                        break;
                    }
                    ASSERT_LT(allowed, 40) << "the move never got past its writes";
                }
            }
        }
    }
}

// The next daemon finishes a pause its daemon left cut short after its stop (or after its rename),
// and meets the fault there: finished, its record says so; else the pause is left as a pause cut
// short before its rename, for the next.
TEST(RecordFaultTest, APauseTheNextDaemonFinishesIsLeftAsFoundWhenItCannotBeRecorded) {
    for (const bool renamed : {false, true}) {
        for (const auto fault : {disk::Fault::full, disk::Fault::ioError}) {
            for (int allowed = 0;; ++allowed) {
                SCOPED_TRACE(
                    std::string(renamed ? "died after its rename, " : "died after its stop, ") +
                    (fault == disk::Fault::full ? "full after " : "I/O error after ") +
                    std::to_string(allowed));
                UnitWorld w(true);
                if (renamed) {
                    diedAfterRename(w);
                } else {
                    EXPECT_THROW(w.ask(w.unit, w.paused, "stop"), Killed);
                }
                disk::arm(fault, w.folders.state, allowed);
                w.startDaemon();
                const bool hit = disk::faultsMade() > 0;
                disk::disarm();
                EXPECT_EQ(untruths(w), "");
                EXPECT_FALSE(w.running());
                const auto record = recordOf(w, w.paused);
                ASSERT_TRUE(record.has_value());
                EXPECT_TRUE(record->wasActive);
                EXPECT_EQ(record->pausing, fs::exists(w.unit));
                w.startDaemon();
                EXPECT_TRUE(fs::exists(w.paused));
                EXPECT_FALSE(w.running());
                EXPECT_EQ(w.ask(w.paused, w.unit), (HelperReply{0, "Moved"}));
                EXPECT_TRUE(w.running());
                if (!hit) {
                    break;
                }
                ASSERT_LT(allowed, 40);
            }
        }
    }
}

} // namespace
} // namespace velmo::helper
