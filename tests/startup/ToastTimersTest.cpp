/*
 * Drives UndoCountdown and HelperToastTimer on a fake scheduler, over a rig whose service lists
 * two desktop entries, a and b, from the user's folder. Each test takes an undo or a helper
 * failure from the service and starts a timer with it. It then moves time on in small steps that
 * drain the worker, and checks what was spoken, the countdown's fraction, the pending state and
 * the files on disk. A removed entry stays on disk renamed with a .velmo-removed suffix until its
 * removal is committed. The last two tests check the sentences alone, without a rig.
 */
#include "platform/fake/FakeAnnouncer.h"
#include "startup/Announce.h"
#include "startup/HelperToastTimer.h"
#include "startup/UndoCountdown.h"
#include "tests/startup/StartupRig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmo::startup::test {
namespace {

namespace fs = std::filesystem;
using velmo::test::TempDir;
using UndoAction = StartupItemService::UndoAction;
using HelperUnavailable = StartupItemService::HelperUnavailable;

// The toasts' timers over a service whose entries live in the user's folder.
class ToastTimers : public ::testing::Test {
protected:
    // Both entries are written before the first scan, so every test starts with items a and b in
    // the service's list.
    ToastTimers() : rig(StartupRig::linuxSources(root)) {
        for (const char* id : {"a", "b"}) {
            const auto path = rig.sources.folders[0].path + "/" + id + ".desktop";
            std::ofstream(path) << desktopEntry(std::string("App ") + id, "/usr/bin/x");
        }
        rig.scan();
    }
    StartupItemService& service() { return rig.service(); }
    std::string entry(const std::string& name) { return rig.sources.folders[0].path + "/" + name; }
    // The returned copy is what a toast would be handed; tests compare it with pendingUndo later
    // to tell one action from another.
    UndoAction removeWithUndo(const std::string& id) {
        service().remove(*rig.item(id), true);
        return *service().pendingUndo.get();
    }
    UndoAction pauseWithUndo(const std::string& id) {
        service().setEnabled(false, *rig.item(id), true);
        return *service().pendingUndo.get();
    }
    // Moves time on by `d`, running background work as it falls due.
    void advance(runtime::Duration d) {
        const auto end = rig.sched.now() + d;
        // Stepping 10 ms at a time and draining the worker after each step lets background work
        // queued by a timer run before the next step, as it would in the app.
        while (rig.sched.now() < end) {
            rig.sched.advance(std::chrono::milliseconds(10));
            rig.worker.drain();
        }
        rig.sched.runPending();
    }

    // Declared before rig because members start in declaration order and rig is built from root;
    // countdown and helperTimer come after rig for the same reason.
    TempDir root;
    StartupRig rig;
    platform::FakeAnnouncer announcer;
    UndoCountdown countdown{rig.sched, rig.service(), announcer};
    HelperToastTimer helperTimer{rig.sched, rig.service(), announcer};
};

// The window is six seconds. At 5.99 s the fraction reads 59/60 rather than 0.998, so it moves in
// sixtieths, and the renamed file is still there; the last 10 ms ends the window.
TEST_F(ToastTimers, ARemovalIsCommittedAndClearedWhenTheWindowEnds) {
    const auto action = removeWithUndo("a");
    countdown.start(action);
    EXPECT_EQ(announcer.announced,
              (std::vector<std::string>{"Removed App a. Six seconds to undo."}));
    advance(std::chrono::milliseconds(5990));
    EXPECT_NEAR(countdown.elapsed.get(), 59.0 / 60.0, 1e-9);
    EXPECT_TRUE(fs::exists(entry("a.desktop.velmo-removed")));
    advance(std::chrono::milliseconds(10));
    // The commit's file work is checked only after the rig settles.
    rig.settle();
    EXPECT_EQ(countdown.elapsed.get(), 1.0);
    EXPECT_FALSE(fs::exists(entry("a.desktop.velmo-removed")));
    EXPECT_FALSE(service().pendingUndo.get());
}

// At 6 s the countdown commits a's removal, but by then the service's pending undo is b's pause,
// so the clearing has to match the exact action that was counted.
TEST_F(ToastTimers, ACommitClearsOnlyTheUndoItCounted) {
    const auto first = removeWithUndo("a");
    countdown.start(first);
    advance(std::chrono::seconds(3));
    const auto second = pauseWithUndo("b"); // the toast has not switched yet
    advance(std::chrono::seconds(3));
    rig.settle();
    EXPECT_FALSE(fs::exists(entry("a.desktop.velmo-removed"))) << "its own removal is committed";
    EXPECT_EQ(service().pendingUndo.get(), second) << "the newer undo is left alone";
}

// A different action resets the fraction to 0 and is announced. At 7 s, a's renamed file remains;
// b's is committed 6 s after b's start, 10 s in all.
TEST_F(ToastTimers, AReplacedActionStopsItsCountdownWithoutCommitting) {
    const auto first = removeWithUndo("a");
    countdown.start(first);
    advance(std::chrono::seconds(4));
    const auto second = removeWithUndo("b");
    countdown.start(second);
    EXPECT_EQ(countdown.elapsed.get(), 0.0);
    EXPECT_EQ(announcer.announced.back(), "Removed App b. Six seconds to undo.");
    advance(std::chrono::seconds(3));
    rig.settle();
    EXPECT_TRUE(fs::exists(entry("a.desktop.velmo-removed"))) << "a replaced removal stays";
    EXPECT_TRUE(fs::exists(entry("b.desktop.velmo-removed")));
    advance(std::chrono::seconds(3));
    rig.settle();
    EXPECT_FALSE(fs::exists(entry("b.desktop.velmo-removed")));
    EXPECT_FALSE(service().pendingUndo.get());
}

// An equal action keeps its window: 2 s in, the fraction stays 20/60 and nothing is spoken again.
TEST_F(ToastTimers, ShowingTheSameActionAgainKeepsCounting) {
    const auto action = pauseWithUndo("a");
    countdown.start(action);
    advance(std::chrono::seconds(2));
    countdown.start(action);
    EXPECT_NEAR(countdown.elapsed.get(), 20.0 / 60.0, 1e-9);
    EXPECT_EQ(announcer.announced.size(), 1u);
}

// Re-enabling and pausing again yields an action unequal to the first, so the count restarts: the
// undo clears 6 s after the second start, 9 s after the first.
TEST_F(ToastTimers, PauseReenablePauseCountsTheNewestFromZero) {
    const auto first = pauseWithUndo("a");
    countdown.start(first);
    advance(std::chrono::seconds(3));
    service().setEnabled(true, *rig.item("a"), true);
    const auto again = pauseWithUndo("a");
    countdown.start(again);
    EXPECT_EQ(countdown.elapsed.get(), 0.0);
    advance(std::chrono::seconds(5));
    EXPECT_EQ(service().pendingUndo.get(), again);
    advance(std::chrono::seconds(1));
    EXPECT_FALSE(service().pendingUndo.get());
    EXPECT_FALSE(countdown.running());
}

// Stopping, as when the toast hides, freezes the window: 30 s later the removal is still pending,
// and starting again gives a fresh 6 s.
TEST_F(ToastTimers, NothingIsCommittedWhileTheToastIsHidden) {
    const auto action = removeWithUndo("a");
    countdown.start(action);
    advance(std::chrono::seconds(3));
    countdown.stop();
    advance(std::chrono::seconds(30));
    rig.settle();
    EXPECT_TRUE(fs::exists(entry("a.desktop.velmo-removed")));
    EXPECT_EQ(service().pendingUndo.get(), action);
    // Shown again, the window starts afresh.
    countdown.start(action);
    EXPECT_EQ(countdown.elapsed.get(), 0.0);
    advance(std::chrono::seconds(5));
    EXPECT_TRUE(fs::exists(entry("a.desktop.velmo-removed")));
    advance(std::chrono::seconds(1));
    rig.settle();
    EXPECT_FALSE(fs::exists(entry("a.desktop.velmo-removed")));
}

TEST_F(ToastTimers, UndoEndsTheCountdownAtOnce) {
    const auto pause = pauseWithUndo("a");
    countdown.start(pause);
    advance(std::chrono::seconds(2));
    // Undoing a pause clears the pending undo at once, and the item is enabled again after the rig
    // settles.
    countdown.undo();
    EXPECT_FALSE(countdown.running());
    EXPECT_FALSE(service().pendingUndo.get()) << "a pause's undo clears at once";
    rig.settle();
    EXPECT_TRUE(rig.item("a")->isEnabled);

    // At the very last step, with the restore still on the worker: nothing is committed, and the
    // toast stays until the file is back.
    const auto removal = removeWithUndo("b");
    rig.settle();
    countdown.start(removal);
    advance(std::chrono::milliseconds(5990));
    // Undo comes 10 ms before the end; the scheduler then passes the end without draining the
    // worker, so the restore has not run and the undo stays pending.
    countdown.undo();
    rig.sched.advance(std::chrono::seconds(1));
    EXPECT_TRUE(service().pendingUndo.get());
    rig.settle();
    // Only after the restore puts the entry back under its own name is the pending undo cleared.
    EXPECT_TRUE(fs::exists(entry("b.desktop")));
    EXPECT_FALSE(service().pendingUndo.get());
}

// Both failures carry the same wall time, yet the newer one clears at 10 s, seven seconds after
// its start at 3 s: each timer counts from its start call, not from the failure's time.
TEST_F(ToastTimers, HelperFailuresDismissSevenSecondsAfterEachArrives) {
    const auto at = rig.sched.wallNow();
    const HelperUnavailable older{"App a", at, HelperUnavailable::Reason::notResponding, 1};
    const HelperUnavailable newer{"App b", at, HelperUnavailable::Reason::notApproved, 2};
    service().helperUnavailable.set(older);
    helperTimer.start(older);
    advance(std::chrono::seconds(3));
    service().helperUnavailable.set(newer);
    helperTimer.start(newer);
    helperTimer.start(newer); // the same value: still the same seven seconds
    advance(std::chrono::seconds(4));
    EXPECT_EQ(service().helperUnavailable.get(), newer) << "the older timer's end changes nothing";
    advance(std::chrono::seconds(3));
    EXPECT_FALSE(service().helperUnavailable.get());
    // One sentence for each distinct failure; starting the newer one a second time spoke nothing.
    EXPECT_EQ(announcer.announced,
              (std::vector<std::string>{
                  "Helper isn't responding. Couldn't remove App a. Press Reinstall to try again.",
                  HelperToastTimer::announcement(newer)}));
    EXPECT_NE(announcer.announced[1].find("App b"), std::string::npos);
}

// Stopping after 5 s and starting again gives a full 7 s rather than the 2 s that were left.
TEST_F(ToastTimers, AHiddenHelperToastClearsNothing) {
    const HelperUnavailable failure{"App a", rig.sched.wallNow(),
                                    HelperUnavailable::Reason::notResponding, 1};
    service().helperUnavailable.set(failure);
    helperTimer.start(failure);
    advance(std::chrono::seconds(5));
    helperTimer.stop();
    advance(std::chrono::seconds(10));
    EXPECT_EQ(service().helperUnavailable.get(), failure);
    helperTimer.start(failure);
    advance(std::chrono::seconds(7));
    EXPECT_FALSE(service().helperUnavailable.get());
}

// The sentences are in this platform's words; the names in them are the apps' own.
TEST(Announcements, NamesAreSpokenAsTheyAre) {
    using Kind = UndoAction::Kind;
    using Reason = HelperUnavailable::Reason;
    // The time does not appear in any sentence, so a default value serves.
    const runtime::WallTime at{};
    EXPECT_EQ(UndoCountdown::announcement({Kind::paused, "x", "Mac Fan Gauge", at, {}, false, 1}),
              "Paused Mac Fan Gauge. Six seconds to undo.");
    EXPECT_EQ(UndoCountdown::announcement({Kind::removed, "x", "Finder", at, "/x", false, 2}),
              "Removed Finder. Six seconds to undo.");
    // A refusal's detail text is not spoken, and each reason has its own sentence shape.
    const std::pair<HelperUnavailable, std::string> cases[] = {
        {{"Dock Helper", at, Reason::notResponding, 1},
         "Helper isn't responding. Couldn't remove Dock Helper. Press Reinstall to try again."},
        {{"macOS Login Items", at, Reason::notApproved, 2},
         "Approve Velmo's helper to remove macOS Login Items. The approval prompt is now open."},
        // A refusal names what the user did, and has no remedy to press.
        {{"Dock Helper", at, Reason::refused, 3, false, HelperUnavailable::Change::pause,
          "Move failed: destination exists"},
         "Couldn't pause Dock Helper."},
        {{"Dock Helper", at, Reason::refused, 4, false, HelperUnavailable::Change::reEnable, ""},
         "Couldn't re-enable Dock Helper."},
        // Its files changed since the list was read: nothing moved, the name comes first.
        {{"Dock Helper", at, Reason::changed, 5, false, HelperUnavailable::Change::pause, ""},
         "Dock Helper changed; look again."},
        // An undo whose entry came back, but not the paused copy its removal took along.
        {{"Dock Helper", at, Reason::notResponding, 6, true, HelperUnavailable::Change::remove, "",
          true},
         "Helper isn't responding. Couldn't restore the paused copy of Dock Helper. Press "
         "Reinstall to rebuild the helper."},
    };
    for (const auto& [state, spoken] : cases) {
        EXPECT_EQ(HelperToastTimer::announcement(state), spoken);
    }
}

TEST(Announcements, AnEmptyTextSaysNothing) {
    platform::FakeAnnouncer announcer;
    // The empty string is dropped, so only the second sentence is recorded.
    announceForAccessibility(announcer, "");
    announceForAccessibility(announcer, "Paused Chat. Six seconds to undo.");
    EXPECT_EQ(announcer.announced, (std::vector<std::string>{"Paused Chat. Six seconds to undo."}));
}

} // namespace
} // namespace velmo::startup::test
