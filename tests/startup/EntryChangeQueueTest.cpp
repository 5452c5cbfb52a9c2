#include "startup/EntryChangeQueue.h"
#include "runtime/ManualScheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmo::startup {
namespace {
using Kind = EntryChangeQueue::Kind;
// One press on a row: what it asks, and whether the change before it has sent its move by then.
struct Press {
    Kind kind;
    bool beforeSent = false;
};
// The user's last word stands whatever the order of the answers: a change asked while its
// opposite has not gone out calls that one off only when nothing else is on its way before it and
// calling it off leaves the entry as the user now asks. Otherwise it waits its turn.
TEST(EntryChangeQueue, AnOppositeCallsOffOnlyWhatLeavesTheUsersLastWord) {
    struct Case {
        const char* name;
        bool shownEnabled;
        std::vector<Press> presses;
        // For each press: queued (true) or, having called off the one before it, not (false).
        std::vector<bool> queued;
    };
    const Case cases[] = {
        {"a pause and its undo", true, {{Kind::pause}, {Kind::enable}}, {true, false}},
        {"a pause and its undo after its move went out",
         true,
         {{Kind::pause}, {Kind::enable, true}},
         {true, true}},
        {"an Enable asked twice, then a pause",
         false,
         {{Kind::enable}, {Kind::enable}, {Kind::pause}},
         {true, true, true}},
        {"a pause asked twice, then an Enable",
         true,
         {{Kind::pause}, {Kind::pause}, {Kind::enable}},
         {true, true, true}},
        {"a pause, the row's Enable, the pause's Undo and a pause again",
         true,
         {{Kind::pause}, {Kind::enable}, {Kind::enable}, {Kind::pause}},
         {true, false, true, true}},
        {"an Enable on its way whose answer may never come, a pause, and an Enable",
         false,
         {{Kind::enable}, {Kind::pause, true}, {Kind::enable}},
         {true, true, true}},
        {"a removal, then a pause and an Enable after it",
         true,
         {{Kind::remove}, {Kind::pause}, {Kind::enable}},
         {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime::ManualScheduler sched;
        EntryChangeQueue queue(sched);
        std::vector<std::shared_ptr<EntryChangeQueue::Change>> changes;
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            const auto& press = c.presses[i];
            if (press.beforeSent && !changes.empty() && changes.back()) {
                changes.back()->moveSent = true;
            }
            const bool undoingLast = i > 0 && press.kind == Kind::enable && !changes.empty() &&
                                     changes.back() && changes.back()->kind == Kind::pause;
            auto change = queue.add(press.kind, "/autostart/a.desktop", 0,
                                    undoingLast ? changes.back() : nullptr, c.shownEnabled);
            EXPECT_EQ(change != nullptr, c.queued[i]) << "press " << i;
            changes.push_back(std::move(change));
        }
    }
}
// An Enable after a pause that moved nothing moves nothing either, but only when that pause
// found the entry as its row showed it, enabled: after another pause it found nothing to move
// because the entry was paused already, and the Enable must bring it back.
TEST(EntryChangeQueue, AnEnableSkipsOnlyAPauseThatFoundTheEntryEnabled) {
    runtime::ManualScheduler sched;
    EntryChangeQueue queue(sched);
    const std::string path = "/autostart/a.desktop";
    const auto first = queue.add(Kind::pause, path, 1, nullptr, true);
    first->moveSent = true;
    const auto again = queue.add(Kind::pause, path, 2);
    const auto undo = queue.add(Kind::enable, path, 0, again);
    ASSERT_TRUE(undo);
    queue.finish(first, EntryChangeQueue::Outcome::moved);
    again->moveSent = true;
    queue.finish(again, EntryChangeQueue::Outcome::notMoved);
    EXPECT_FALSE(undo->movesNothing());

    const auto lone = queue.add(Kind::pause, "/autostart/b.desktop", 3, nullptr, true);
    lone->moveSent = true;
    const auto loneUndo = queue.add(Kind::enable, "/autostart/b.desktop", 0, lone);
    queue.finish(lone, EntryChangeQueue::Outcome::notMoved);
    EXPECT_TRUE(loneUndo->movesNothing());

    // An Enable whose answer never came, then a pause that moved nothing: that pause may have
    // found the entry paused still, so its undo (asked before or after the Enable ended) moves.
    for (const bool undoFirst : {true, false}) {
        SCOPED_TRACE(undoFirst ? "undo asked before the Enable ended" : "undo asked after it");
        const std::string unitPath = undoFirst ? "/units/u.service" : "/units/w.service";
        const auto enable = queue.add(Kind::enable, unitPath, 0, nullptr, false);
        enable->moveSent = true;
        const auto pause = queue.add(Kind::pause, unitPath, 4);
        auto pauseUndo = undoFirst ? queue.add(Kind::enable, unitPath, 0, pause) : nullptr;
        queue.finish(enable, EntryChangeQueue::Outcome::unknown);
        if (!pauseUndo) {
            pauseUndo = queue.add(Kind::enable, unitPath, 0, pause);
        }
        pause->moveSent = true;
        queue.finish(pause, EntryChangeQueue::Outcome::notMoved);
        ASSERT_TRUE(pauseUndo);
        EXPECT_FALSE(pauseUndo->movesNothing());
    }
}

// A later change called off has no word of its own: the change before it is still the last word,
// is retried, and says how it went.
TEST(EntryChangeQueue, ACalledOffFollowerLeavesTheChangeBeforeItTheLastWord) {
    runtime::ManualScheduler sched;
    EntryChangeQueue queue(sched);
    const std::string path = "/autostart/a.desktop";
    const auto pause = queue.add(Kind::pause, path, 1, nullptr, true);
    pause->moveSent = true;
    const auto removal = queue.add(Kind::remove, path, 2);
    EXPECT_TRUE(queue.followed(*pause));
    removal->calledOff = true;
    EXPECT_FALSE(queue.followed(*pause));
}

// A desktop entry's copies in the user's and the system's folder are one entry to a login: a change
// of one copy waits for the changes asked before it of the other (an Undo bringing the system's
// copy back decides what the user's copy's Disable leaves starting), finds the disk other than its
// row read it, and is neither called off against them nor calls them off. Another entry's changes
// hold up nothing.
TEST(EntryChangeQueue, AChangeWaitsForThoseOfItsEntryInAnotherFolder) {
    runtime::ManualScheduler sched;
    EntryChangeQueue queue(sched);
    const auto restore = queue.add(Kind::restore, "/etc/xdg/autostart/a.desktop", 1);
    const auto other = queue.add(Kind::enable, "/etc/xdg/autostart/b.desktop", 0, nullptr, false);
    const auto pause = queue.add(Kind::pause, "/home/autostart/a.desktop", 2, nullptr, true);
    ASSERT_TRUE(pause);
    EXPECT_FALSE(pause->firstInLine);
    EXPECT_EQ(pause->before, nullptr);
    EXPECT_EQ(pause->besideBefore, std::vector{restore});
    EXPECT_EQ(pause->enabledBefore, std::optional(true));
    EXPECT_TRUE(other->besideBefore.empty());

    const auto enable = queue.add(Kind::enable, "/etc/xdg/autostart/a.desktop", 0, nullptr, false);
    ASSERT_TRUE(enable);
    EXPECT_FALSE(pause->calledOff);
    EXPECT_EQ(enable->before, restore);
    EXPECT_EQ(enable->besideBefore, std::vector{pause});
    EXPECT_FALSE(queue.followed(*pause));
    // Let go once it has ended, as the change before it is.
    queue.finish(pause, EntryChangeQueue::Outcome::moved);
    EXPECT_TRUE(pause->besideBefore.empty());
}

// An Enable and a pause of one copy cancel out only over the disk the Enable was asked on: a
// change of the other copy asked between them (an Undo bringing the user's copy back) may change
// what a login starts, and waits for that Enable, so the pause keeps its turn after both. One
// asked before the Enable, which the Enable waits for anyway, calls nothing off.
TEST(EntryChangeQueue, AChangeOfAnotherCopyAskedSinceKeepsAnOppositeInLine) {
    const std::string system = "/etc/xdg/autostart/a.desktop";
    const std::string user = "/home/autostart/a.desktop";
    for (const bool besideFirst : {true, false}) {
        SCOPED_TRACE(besideFirst ? "the other copy's change before the Enable" : "after it");
        runtime::ManualScheduler sched;
        EntryChangeQueue queue(sched);
        std::shared_ptr<EntryChangeQueue::Change> restore;
        if (besideFirst) {
            restore = queue.add(Kind::restore, user, 1);
        }
        const auto enable = queue.add(Kind::enable, system, 0, nullptr, false);
        if (!besideFirst) {
            restore = queue.add(Kind::restore, user, 1);
        }
        const auto pause = queue.add(Kind::pause, system, 2);
        EXPECT_EQ(pause == nullptr, besideFirst);
        EXPECT_EQ(enable->calledOff, besideFirst);
        if (pause) {
            EXPECT_EQ(pause->before, enable);
            EXPECT_EQ(pause->besideBefore, std::vector{restore});
        }
    }
}
} // namespace
} // namespace velmo::startup
