#include "protocol/OlderCopies.h"
#include "runtime/Log.h"
#include "tests/startup/property/Sequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace velmo::startup::property {
namespace {

// The shortest sequences the random check found, each breaking a rule on the day it was found,
// kept so that the fault stays fixed. VELMO_PROPERTY_TRACE=1 prints each step and the state it
// left.
void expectEveryRuleHolds(const Steps& steps, const LeaveOut& leaveOut = {}) {
    runtime::Log::setSink([](runtime::LogLevel, std::string_view, std::string_view) {});
    std::ostringstream trace;
    const auto v = replay(steps, leaveOut, &trace);
    runtime::Log::setSink({});
    if (std::getenv("VELMO_PROPERTY_TRACE")) {
        std::cout << describe(steps) << trace.str();
    }
    EXPECT_FALSE(v) << (v ? v->rule + " after step " + std::to_string(v->step) + ": " + v->detail
                          : std::string())
                    << "\n"
                    << trace.str();
}

// A removal deletes, once its undo window has passed, only what it moved aside itself: an older
// removal's backup of the paused copy, left when the app quit, is not its to delete; and its
// undo brings back only what it moved, not that backup as a paused copy that was never there.
// (Each sequence ends with every undo window passed.)
TEST(StartupPropertyCases, ARemovalDeletesAndRestoresOnlyWhatItMoved) {
    const Steps setup{put(Place::user, "a.desktop"),
                      put(Place::user, "a.desktop.velmo-disabled.velmo-removed"), rescan(),
                      settle(), removeRow("a")};
    expectEveryRuleHolds(setup);
    Steps undone = setup;
    undone.push_back(undo());
    expectEveryRuleHolds(undone);
    // A stale row's Remove that found its file already set aside (by hand) moved nothing, and
    // has nothing to delete.
    expectEveryRuleHolds({put(Place::user, "b.desktop"), rescan(), settle(),
                          moveByHand(Place::user, "b.desktop", "b.desktop.velmo-removed"),
                          removeRow("b"), settle()});
}

// A unit that ran is paused; then its Enable fails after the file is back (systemd does not
// reload, or does not start it, or the daemon is killed during the reload twice in a row). Asked
// again with systemd answering, the Enable must start it: the fact that it ran outlives every
// failure on the way.
TEST(StartupPropertyCases, AnEnableThatFailedAfterItsRenameStartsTheUnitWhenAskedAgain) {
    const Steps running{put(Place::units, "u.service"),
                        adminEnable("u.service"),
                        adminStart("u.service"),
                        programBack("u.service"),
                        rescan(),
                        disable("u.service"),
                        settle()};
    const Step failures[][2] = {
        {failVerb("daemon-reload", 1), settle()},
        {failVerb("start", 1), settle()},
        {killAt("daemon-reload", false), killAt("daemon-reload", false)},
    };
    for (const auto& failure : failures) {
        Steps steps = running;
        steps.insert(steps.end(), {failure[0], failure[1], enable("u.service"), settle()});
        SCOPED_TRACE(describe(failure[0]));
        expectEveryRuleHolds(steps);
    }
}

// The Enable of a unit that ran, cut short in its reload, and a Disable pressed at once: the
// Disable must not write "not running" over the fact the Enable had yet to act on.
TEST(StartupPropertyCases, ADisableDuringAnEnableCutShortKeepsTheFactThatTheUnitRan) {
    expectEveryRuleHolds(
        {put(Place::units, "w.service"), adminEnable("w.service"), adminStart("w.service"),
         member(Place::units, "w.service", "w.service.velmo-disabled"), programBack("w.service"),
         rescan(), enable("w.service"), disable("w.service"), killAt("daemon-reload", true),
         wait(20), enable("w.service")});
}

// A running unit is paused; the administrator puts its file back by hand, leaves it stopped and
// disables it. An Enable from a row that still shows the pause must start nothing.
TEST(StartupPropertyCases, AStaleEnableStartsNothingTheAdministratorStopped) {
    expectEveryRuleHolds({put(Place::units, "u.service"), adminEnable("u.service"),
                          adminStart("u.service"), programBack("u.service"), rescan(),
                          disable("u.service"), settle(),
                          moveByHand(Place::units, "u.service.velmo-disabled", "u.service"),
                          adminDisable("u.service"), enable("u.service"), settle()});
}

// A change whose answer is lost is retried after a reinstall; what the user asked meanwhile on
// the same row (the Undo, or the opposite change) is the last word, and the retry must not
// overturn it.
TEST(StartupPropertyCases, TheRetryOfAChangeNeverOverturnsTheUsersLaterWord) {
    const Steps shown{put(Place::xdg, "b.desktop"), programBack("b"), rescan(), settle()};
    const Steps laterWords[] = {
        {loseReply(), disable("b"), wait(20), undo(), settle()},
        {loseReply(), disable("b"), wait(20), enable("b"), settle()},
        {disable("b"), settle(), killNext(), enable("b"), disable("b"), settle()},
    };
    for (const auto& later : laterWords) {
        Steps steps = shown;
        steps.insert(steps.end(), later.begin(), later.end());
        SCOPED_TRACE(describe(later));
        expectEveryRuleHolds(steps);
    }
}

// The Undo of a system removal that took its stale paused copy along, the daemon dying right
// after moving the entry back: the Undo is retried once, as the removal is, and ends with both
// back.
TEST(StartupPropertyCases, TheUndoOfARemovalIsRetriedOnceAfterTheDaemonDied) {
    expectEveryRuleHolds({put(Place::xdg, "a.desktop"), put(Place::xdg, "a.desktop.velmo-disabled"),
                          rescan(), settle(), removeRow("a"), settle(), loseReply(), undo(),
                          settle()});
}

// Enable right after Disable gives back what that Disable paused (the system's copy), not the
// user's older paused copy of another program.
TEST(StartupPropertyCases, EnableAfterDisableGivesBackWhatTheDisablePaused) {
    expectEveryRuleHolds({put(Place::xdg, "a.desktop"),
                          put(Place::user, "a.desktop.velmo-disabled"), programBack("a"), rescan(),
                          settle(), disable("a"), settle(), enable("a"), settle()});
}

// A paused name that is a second name of the entry's own file: neither the daemon (for the
// system's folders, a unit or a desktop entry) nor the app (for the user's) reports a pause that
// left the entry where it was, and neither tells another member "Moved".
TEST(StartupPropertyCases, APauseOntoASecondNameOfTheSameFileIsNeverReportedDone) {
    const Steps cases[] = {
        {put(Place::units, "u.service"), adminEnable("u.service"), programBack("u.service"),
         hardLink(Place::units, "u.service", "u.service.velmo-disabled"), rescan(), settle(),
         disable("u.service"), settle()},
        {put(Place::xdg, "a.desktop"), programBack("a"),
         hardLink(Place::xdg, "a.desktop", "a.desktop.velmo-disabled"), rescan(), settle(),
         disable("a"), settle()},
        {put(Place::user, "a.desktop"), programBack("a"),
         hardLink(Place::user, "a.desktop", "a.desktop.velmo-disabled"), rescan(), settle(),
         disable("a"), settle()},
        {put(Place::units, "u.service"), adminEnable("u.service"),
         hardLink(Place::units, "u.service", "u.service.velmo-removed"), rescan(), settle(),
         removeRow("u.service"), settle()},
        {put(Place::units, "u.service"), adminEnable("u.service"),
         hardLink(Place::units, "u.service", "u.service.velmo-disabled"),
         member(Place::units, "u.service", "u.service.velmo-disabled")},
    };
    for (const auto& steps : cases) {
        SCOPED_TRACE(describe(steps));
        expectEveryRuleHolds(steps);
    }
}

// Keeping an older copy under one of its names is something the daemon does to make way inside a
// move; a member may not ask for any of them, for a paused or a removed entry of either folder.
TEST(StartupPropertyCases, NoMemberMayAskForAMoveToTheOlderCopy) {
    for (const auto& [place, name] :
         {std::pair(Place::units, std::string("u.service.velmo-disabled")),
          std::pair(Place::units, std::string("u.service.velmo-removed")),
          std::pair(Place::xdg, std::string("a.desktop.velmo-disabled"))}) {
        for (const int number : {1, 2}) {
            SCOPED_TRACE(name + " " + std::to_string(number));
            const std::string old =
                protocol::oldCopyNameOf(name.substr(0, name.find(".velmo-")), number);
            expectEveryRuleHolds({put(place, name), member(place, name, old)});
        }
    }
}

// The files behind a row change after it was shown (a copy of the user's own appears, another
// member puts a system copy back, or moves the paused entry aside): a Disable or an Enable on the
// stale row says so rather than reporting done what it did not do.
TEST(StartupPropertyCases, AStaleRowNeverReportsDoneWhatItDidNotDo) {
    const Steps cases[] = {
        {put(Place::xdg, "b.desktop"), programBack("b"), rescan(), settle(),
         put(Place::user, "b.desktop"), disable("b"), settle()},
        {put(Place::user, "a.desktop"), put(Place::xdg, "a.desktop.velmo-disabled"),
         programBack("a"), rescan(), settle(),
         member(Place::xdg, "a.desktop.velmo-disabled", "a.desktop"), disable("a"), settle()},
        {put(Place::xdg, "a.desktop.velmo-disabled"), programBack("a"), rescan(), settle(),
         member(Place::xdg, "a.desktop.velmo-disabled", "a.desktop.velmo-disabled.velmo-removed"),
         enable("a"), settle()},
    };
    for (const auto& steps : cases) {
        SCOPED_TRACE(describe(steps));
        expectEveryRuleHolds(steps);
    }
}

// A rescan that ends while a change is on its way shows the row as it was, and the user asks the
// same change again, then its opposite (or its Undo): the last word must hold, though the first
// change lands after the two that followed it. The rescan may be the user's, or the one that ends
// a change of another row.
TEST(StartupPropertyCases, ARepeatedChangeAndItsOppositeLeaveTheLastWordStanding) {
    const Steps cases[] = {
        {put(Place::xdg, "b.desktop.velmo-disabled"), programBack("b"), rescan(), settle(),
         enable("b"), rescan(), enable("b"), disable("b"), settle()},
        {put(Place::xdg, "b.desktop"), programBack("b"), rescan(), settle(), disable("b"), rescan(),
         disable("b"), undo(), settle()},
        {put(Place::xdg, "b.desktop"), programBack("b"), put(Place::user, "a.desktop"), rescan(),
         settle(), disable("b"), removeRow("a"), disable("b"), undo(), settle()},
    };
    for (const auto& steps : cases) {
        SCOPED_TRACE(describe(steps));
        expectEveryRuleHolds(steps);
    }
}

// A removal's window ends after another removal (without an undo, as "Remove all leftovers"
// makes them) moved another file under the same removed name, keeping the first removal's
// backup as the older copy: the first removal deletes its own file, or nothing, never the other.
TEST(StartupPropertyCases, ARemovalNeverDeletesTheFileAnotherRemovalSetAside) {
    expectEveryRuleHolds({put(Place::user, "b.desktop"),
                          put(Place::user, "b.desktop.velmo-disabled.velmo-removed"), rescan(),
                          settle(), removeRow("b"), settle(),
                          moveByHand(Place::user, "b.desktop.velmo-disabled.velmo-removed",
                                     "b.desktop.velmo-disabled"),
                          rescan(), settle(), removeLeftovers(), settle()});
}

// A change whose answer never came is not retried once a later change of the entry follows it;
// but a later change that its own opposite (or Undo) then called off leaves the first to be
// finished: the user's last word is the one before them.
TEST(StartupPropertyCases, AChangeWithoutAnAnswerIsFinishedWhenWhatFollowedItWasCalledOff) {
    expectEveryRuleHolds({put(Place::xdg, "a.desktop"), programBack("a"), rescan(), settle(),
                          disable("a"), wait(4100), killNext(), undo(), wait(5), disable("a"),
                          undo(), settle()});
    expectEveryRuleHolds({put(Place::units, "w.service"), adminEnable("w.service"),
                          programBack("w.service"), rescan(), settle(), disable("w.service"),
                          settle(), killNext(), enable("w.service"), wait(5), disable("w.service"),
                          enable("w.service"), settle()});
}

// A pause, its opposite, the toast's Undo, and a pause again, in quick succession: the last
// pause is the last word, though the Undo before it moved nothing.
TEST(StartupPropertyCases, APauseAfterAnUndoThatMovedNothingStillPauses) {
    expectEveryRuleHolds({put(Place::xdg, "a.desktop"), programBack("a"), rescan(), settle(),
                          disable("a"), enable("a"), undo(), disable("a"), settle()});
}

// An Undo of a removal whose answer was lost (or pressed twice, the first answer late) is
// retried once; a Remove the user asks after it must not be overturned by that retry.
TEST(StartupPropertyCases, TheRetryOfAnUndoNeverOverturnsARemovalAskedAfterIt) {
    expectEveryRuleHolds({put(Place::xdg, "b.desktop.velmo-disabled"), rescan(), removeRow("b"),
                          settle(), loseReply(), undo(), wait(100), rescan(), removeRow("b"),
                          settle()});
    expectEveryRuleHolds({put(Place::units, "w.service"), adminEnable("w.service"), rescan(),
                          settle(), removeRow("w.service"), settle(), delayReply(9000, true),
                          undo(), undo(), wait(300), removeRow("w.service"), settle()});
}

// The Undo of a removal pressed twice while the removal's move is on its way (the helper refuses
// it: its removed name is another name of the entry's file): a Remove asked once all has settled
// still goes out, and says how it went, rather than waiting behind the first press for good.
TEST(StartupPropertyCases, AnUndoPressedTwiceHoldsUpNoLaterChange) {
    expectEveryRuleHolds({put(Place::units, "u.service"), adminEnable("u.service"),
                          hardLink(Place::units, "u.service", "u.service.velmo-removed"), rescan(),
                          removeRow("u.service"), wait(5), undo(), undo(), settle(),
                          removeRow("u.service"), settle()});
}

// A change lands after the scans its followers asked (a Remove, and its Undo that called it off
// before its move went out): the app rescans once it has landed, and the row reads what a login
// would start.
TEST(StartupPropertyCases, TheRowReadsTheDiskOnceTheLastChangeOfItsEntryHasLanded) {
    expectEveryRuleHolds({put(Place::units, "u.service"), adminEnable("u.service"),
                          programBack("u.service"), rescan(), settle(), programGone("u.service"),
                          disable("u.service"), rescan(), removeRow("u.service"), undo(),
                          settle()});
}

// Another member's removal of a running unit is cut short after its stop; the user then pauses
// the unit (stopped by now) and enables it again: it ran before anyone touched it, so it runs.
TEST(StartupPropertyCases, APauseAfterAnotherMembersPauseCutShortKeepsThatTheUnitRan) {
    expectEveryRuleHolds({put(Place::units, "w.service"), adminEnable("w.service"),
                          adminStart("w.service"), programBack("w.service"), rescan(), settle(),
                          killAt("stop", true),
                          member(Place::units, "w.service", "w.service.velmo-removed"),
                          disable("w.service"), settle(), enable("w.service"), settle()});
}

// A pause whose move another member made first (setting the entry aside under its removed
// name), or whose paused file another member's move replaced: the Undo of that pause brings back
// nothing, least of all another program's paused copy now under the paused name.
TEST(StartupPropertyCases, AnUndoNeverBringsBackACopyItsPauseDidNotSetAside) {
    const Steps cases[] = {
        {put(Place::xdg, "a.desktop"), put(Place::xdg, "a.desktop.velmo-disabled"),
         programBack("a"), rescan(), settle(), disable("a"),
         member(Place::xdg, "a.desktop", "a.desktop.velmo-removed"), settle(), undo(), settle()},
        {put(Place::units, "u.service"), adminEnable("u.service"), adminStart("u.service"),
         put(Place::units, "u.service.velmo-disabled"), programBack("u.service"), rescan(),
         settle(), disable("u.service"),
         member(Place::units, "u.service", "u.service.velmo-removed"), settle(), undo(), settle()},
        // The pause was made; then a member's move put another file under the paused name,
        // keeping the paused one as the older copy.
        {put(Place::units, "w.service.velmo-disabled"), adminEnable("w.service"),
         put(Place::units, "w.service.velmo-removed"), programBack("w.service"),
         enable("w.service"), disable("w.service"), settle(),
         member(Place::units, "w.service.velmo-removed", "w.service.velmo-disabled"), undo()},
    };
    for (const auto& steps : cases) {
        SCOPED_TRACE(describe(steps));
        expectEveryRuleHolds(steps);
    }
}

// A pause of a running unit, cut short by two deaths of the daemon (the second in its reload,
// after the rename), leaves its record marked as pausing. The administrator puts the file back
// by hand and leaves the unit stopped, as the README says. A later pause must not take that old
// record for its own, and its Undo must start nothing.
TEST(StartupPropertyCases, APauseNeverResumesTheRecordOfOneTheAdministratorUndidByHand) {
    expectEveryRuleHolds({put(Place::units, "u.service"), adminEnable("u.service"),
                          adminStart("u.service"), programBack("u.service"), rescan(), settle(),
                          killAt("daemon-reload", false), killNext(), disable("u.service"),
                          settle(),
                          moveByHand(Place::units, "u.service.velmo-disabled", "u.service"),
                          rescan(), settle(), disable("u.service"), settle(), undo(), settle()});
}

// A pause of a running unit cut short after its stop (the daemon killed right after it), and the
// Undo pressed before the pause's answer: the unit ran before the pause, so it runs again.
TEST(StartupPropertyCases, TheUndoOfAPauseCutShortAfterItsStopStartsTheUnitAgain) {
    expectEveryRuleHolds({put(Place::units, "u.service"), adminEnable("u.service"),
                          adminStart("u.service"), programBack("u.service"), rescan(), settle(),
                          killAt("stop", true), disable("u.service"), wait(100), undo(), settle()});
}

// An Enable whose start took effect before the daemon was killed, finished when asked again
// while systemd does not reload (or start): whether it ends as not asked (paused again) or
// enabled, the unit never runs with its file set aside.
TEST(StartupPropertyCases, AnEnableUndoneAfterItsStartLeavesNoUnitRunningSetAside) {
    for (const Step& failing : {failVerb("daemon-reload", 2), failVerb("start", 2)}) {
        SCOPED_TRACE(describe(failing));
        expectEveryRuleHolds({put(Place::units, "w.service"), adminEnable("w.service"),
                              adminStart("w.service"), programBack("w.service"), rescan(), settle(),
                              disable("w.service"), settle(), enable("w.service"),
                              killAt("start", true), wait(20), failing, settle()});
    }
}

// A change asked while another change of its entry was on its way acts, in its turn, on what is
// on disk then: the user's own copy that appeared meanwhile (and now starts) is not left starting
// by a Disable reported done.
// (The Disable calls off the Undo before it, or waits for the Undo's move on its way.)
TEST(StartupPropertyCases, AChangeInItsTurnActsOnWhatIsOnDiskThen) {
    const Steps cases[] = {
        {put(Place::xdg, "b.desktop"), programBack("b"), rescan(), settle(), disable("b"),
         wait(100), put(Place::user, "b.desktop"), undo(), disable("b"), settle()},
        {put(Place::xdg, "b.desktop"), programBack("b"), rescan(), settle(), disable("b"),
         wait(100), put(Place::user, "b.desktop"), undo(), wait(5), disable("b"), settle()},
    };
    for (const auto& steps : cases) {
        SCOPED_TRACE(describe(steps));
        expectEveryRuleHolds(steps);
    }
}

// A pause ended; then another member moves the paused file aside; the toast's Undo finds nothing
// to bring back, and must say so rather than end as if undone.
TEST(StartupPropertyCases, AnUndoWhoseFileAnotherMemberMovedSaysSo) {
    expectEveryRuleHolds({put(Place::xdg, "b.desktop"), programBack("b"), rescan(), settle(),
                          disable("b"), settle(),
                          member(Place::xdg, "b.desktop.velmo-disabled", "b.desktop.velmo-removed"),
                          undo(), settle()});
}

// A member's pause of a stopped unit dies in its stop; the administrator starts the unit; the user
// pauses it, and later enables it: the unit that ran when the user paused it runs again.
TEST(StartupPropertyCases, APauseResumedAfterTheAdministratorStartedTheUnitKeepsThatItRan) {
    expectEveryRuleHolds({put(Place::units, "u.service"), adminEnable("u.service"),
                          programBack("u.service"), rescan(), killAt("stop", false),
                          member(Place::units, "u.service", "u.service.velmo-disabled"),
                          adminStart("u.service"), disable("u.service"), settle(),
                          enable("u.service")});
}

// A pause dies after its stop, and its retry before it; the user pauses again, and the
// administrator stops the unit (already stopped by the pause cut short) before that pause runs;
// the user's Enable then starts it, as it ran when the user paused it. A stop of a unit that was
// not running changes nothing and leaves no trace the daemon could tell from the pause's own
// stop: it is not the administrator's word on a change already on its way.
TEST(StartupPropertyCases, AStopOfAUnitAPauseCutShortHadStoppedChangesNothing) {
    expectEveryRuleHolds({put(Place::units, "u.service"), adminEnable("u.service"),
                          adminStart("u.service"), programBack("u.service"), rescan(),
                          killAt("stop", true), disable("u.service"), killAt("stop", false),
                          wait(6500), disable("u.service"), adminStop("u.service"), wait(100),
                          enable("u.service")});
}

// A pause dies after its stop, and its retry at once; the administrator then disables the unit
// (its file still in place, the unit already stopped by the pause cut short), and the user's Undo
// calls that pause off: every unit set aside was enabled, so one disabled since stays stopped.
TEST(StartupPropertyCases,
     AnUndoCallingOffAPauseCutShortLeavesAUnitTheAdministratorDisabledStopped) {
    expectEveryRuleHolds({put(Place::units, "w.service"), adminEnable("w.service"),
                          adminStart("w.service"), programBack("w.service"), killAt("stop", true),
                          rescan(), disable("w.service"), killNext(), settle(),
                          disable("w.service"), enable("w.service"), adminDisable("w.service"),
                          settle(), undo()});
}

// The Undo of a pause of a running unit dies after its start took effect; the administrator
// stops and disables the unit before the app's retry reaches the daemon, and that retry, which
// finishes the Enable cut short, leaves the unit stopped.
TEST(StartupPropertyCases, TheRetryOfAnUndoCutShortLeavesStoppedAUnitTheAdministratorDisabled) {
    expectEveryRuleHolds({put(Place::units, "w.service"), adminEnable("w.service"),
                          adminStart("w.service"), programBack("w.service"), rescan(),
                          disable("w.service"), killAt("start", true), wait(20), undo(), wait(20),
                          adminDisable("w.service")});
}

// A member pauses a running unit; the administrator puts its file back by hand and leaves the unit
// stopped; the member removes it, and a second name of the removed file appears under the paused
// name. The record of the first pause, whose file has long gone, starts nothing when the user
// enables that copy.
TEST(StartupPropertyCases, ARecordWhoseFileIsGoneStartsNoCopyThatLaterTakesItsName) {
    expectEveryRuleHolds(
        {put(Place::units, "w.service"), adminEnable("w.service"), adminStart("w.service"),
         member(Place::units, "w.service", "w.service.velmo-disabled"), programBack("w.service"),
         moveByHand(Place::units, "w.service.velmo-disabled", "w.service"),
         member(Place::units, "w.service", "w.service.velmo-removed"),
         hardLink(Place::units, "w.service.velmo-removed", "w.service.velmo-disabled"), rescan(),
         enable("w.service")});
}

// A unit paused while it ran; the administrator links the paused file back under its own name,
// leaving the unit stopped, and another member moves that file aside; the user's Undo must not
// start what the administrator left stopped.
TEST(StartupPropertyCases, AnUndoDoesNotStartAUnitTheAdministratorLinkedBackAndLeftStopped) {
    expectEveryRuleHolds({put(Place::units, "w.service"), adminEnable("w.service"),
                          adminStart("w.service"), programBack("w.service"), rescan(),
                          disable("w.service"), wait(100),
                          hardLink(Place::units, "w.service.velmo-disabled", "w.service"), undo(),
                          member(Place::units, "w.service", "w.service.velmo-removed")});
}

// A running unit given a second name by hand, its file then rewritten in place by a package (so
// both names read the new content), paused by one member and brought back from the second name
// by another: which name's record holds that it ran is not for anyone to say, and the unit may
// stay stopped.
TEST(StartupPropertyCases, AUnitBroughtBackFromASecondNameByHandNeedNotRun) {
    expectEveryRuleHolds({put(Place::units, "u.service"), adminEnable("u.service"),
                          adminStart("u.service"),
                          hardLink(Place::units, "u.service", "u.service.velmo-removed"),
                          put(Place::units, "u.service"),
                          member(Place::units, "u.service", "u.service.velmo-disabled"),
                          member(Place::units, "u.service.velmo-removed", "u.service")});
}

// The Enable after a Disable whose daemon died at once, with the administrator starting the unit
// in between, starts it: it ran when the user paused it.
TEST(StartupPropertyCases, AnEnableStartsAUnitStartedSinceAPauseCutShortBeforeItsStop) {
    expectEveryRuleHolds({put(Place::units, "w.service.velmo-disabled"), adminEnable("w.service"),
                          programBack("w.service"), rescan(), enable("w.service"),
                          killAt("stop", false), settle(), disable("w.service"), killNext(),
                          settle(), adminStart("w.service"), disable("w.service"), wait(4100),
                          enable("w.service")});
}

// A pause ended; then the file came back under its enabled name (another member moved it back,
// or a package put a new one there), or the user's own copy appeared over it; the toast's Undo
// and a Disable at once: the Disable calls off the Undo (or, on the user's copy, pauses that
// while the Undo of the system's copy goes out), and must not report done while a login starts
// the entry again.
TEST(StartupPropertyCases, ADisableThatCallsOffAnUndoNeverLeavesTheEntryStarting) {
    const Steps cases[] = {
        {put(Place::xdg, "a.desktop"), programBack("a"), rescan(), disable("a"), settle(),
         member(Place::xdg, "a.desktop.velmo-disabled", "a.desktop"), undo(), disable("a")},
        {put(Place::xdg, "b.desktop"), programBack("b"), rescan(), disable("b"),
         put(Place::user, "b.desktop"), wait(20), undo(), disable("b")},
        {put(Place::units, "u.service"), adminEnable("u.service"), programBack("u.service"),
         rescan(), disable("u.service"), settle(), put(Place::units, "u.service"), undo(),
         disable("u.service")},
        {put(Place::units, "u.service"), adminEnable("u.service"), programBack("u.service"),
         rescan(), disable("u.service"), settle(),
         member(Place::units, "u.service.velmo-disabled", "u.service"), undo(),
         disable("u.service")},
    };
    for (const auto& steps : cases) {
        SCOPED_TRACE(describe(steps));
        expectEveryRuleHolds(steps);
    }
}

// An Enable and its Undo on their way when a copy is moved by hand under the entry's name; the
// Disable asked after them sets aside what lies there in its turn, and its Undo gives back that.
TEST(StartupPropertyCases, AnUndoGivesBackWhatItsPauseFoundUnderTheEntrysNameInItsTurn) {
    expectEveryRuleHolds(
        {put(Place::units, "w.service"), adminEnable("w.service"),
         put(Place::units, "w.service.velmo-disabled.velmo-removed"), programBack("w.service"),
         rescan(), disable("w.service"), wait(100), enable("w.service"), undo(),
         moveByHand(Place::units, "w.service.velmo-disabled.velmo-removed", "w.service"),
         disable("w.service"), wait(1000), undo()});
}

// A pause called off at once by the row's Enable set nothing aside; another member then moves
// the entry away, and the toast's Undo must not bring back the older paused copy that was lying
// beside it: the Undo of a pause called off is withdrawn with it.
TEST(StartupPropertyCases, TheUndoOfAPauseCalledOffBringsBackNothing) {
    expectEveryRuleHolds({put(Place::xdg, "a.desktop"), put(Place::xdg, "a.desktop.velmo-disabled"),
                          programBack("a"), rescan(), disable("a"), enable("a"), wait(5),
                          member(Place::xdg, "a.desktop", "a.desktop.velmo-removed"), undo()});
}

// An Enable on its way when a package puts a new copy under the enabled name (the daemon refuses
// to move over it, silently, as the pause after it is the last word); the pause then sets aside
// what lies under the entry's name in its turn, the package's copy, keeping the row's as the
// older one, and its Undo brings back what that pause set aside. Nothing is lost, and the rows
// know an entry by its name and file, not by its content.
TEST(StartupPropertyCases, AnUndoAfterAnEnableBringsBackOnlyWhatItsPauseSetAside) {
    expectEveryRuleHolds({put(Place::xdg, "b.desktop.velmo-disabled"), programBack("b"), rescan(),
                          enable("b"), wait(5), disable("b"), put(Place::xdg, "b.desktop"),
                          settle(), undo()});
}

// The Undo of a pause of the system's copy once the user's own copy, switched off by its keys,
// reads first (put there, or copied by hand from a paused one): a login starts nothing, so the
// Undo says so rather than report done.
TEST(StartupPropertyCases, AnUndoIsNeverReportedDoneWhileALoginStartsNothing) {
    const Steps cases[] = {
        {put(Place::xdg, "b.desktop"), programBack("b"), rescan(), disable("b"),
         put(Place::user, "b.desktop", true), wait(4100), undo()},
        {put(Place::xdg, "a.desktop"), programBack("a"), rescan(), disable("a"),
         put(Place::user, "a.desktop.velmo-disabled", true), settle(),
         copyByHand(Place::user, "a.desktop.velmo-disabled", "a.desktop"), undo()},
    };
    for (const auto& steps : cases) {
        SCOPED_TRACE(describe(steps));
        expectEveryRuleHolds(steps);
    }
}

// An Enable (or the pause's Undo) after an earlier Enable whose answer never came and a pause
// between them: it is not reported done while its file stays set aside.
TEST(StartupPropertyCases, AnEnableAfterAnUnansweredOneIsNeverReportedDoneUndone) {
    const Steps cases[] = {
        {put(Place::units, "u.service.velmo-disabled"), programBack("u.service"), rescan(),
         killNext(), enable("u.service"), wait(20), disable("u.service"), wait(100), undo()},
        {put(Place::xdg, "b.desktop.velmo-disabled"), programBack("b"), rescan(), killNext(),
         enable("b"), wait(20), disable("b"), wait(100), enable("b")},
        {put(Place::units, "w.service"), adminEnable("w.service"), adminStart("w.service"),
         member(Place::units, "w.service", "w.service.velmo-disabled"), programBack("w.service"),
         rescan(), failVerb("start", 2), enable("w.service"), loseReply(), wait(100),
         disable("w.service"), wait(20), enable("w.service")},
        {put(Place::units, "u.service"), adminEnable("u.service"), adminStart("u.service"),
         programBack("u.service"), rescan(), disable("u.service"), settle(), enable("u.service"),
         failVerb("start", 1), killNext(), undo(), disable("u.service"), wait(20), wait(20),
         enable("u.service")},
    };
    for (const auto& steps : cases) {
        SCOPED_TRACE(describe(steps));
        expectEveryRuleHolds(steps);
    }
}

// A Remove asked while the Enable before it is on its way, its row showing the entry enabled; the
// Enable fails (systemd does not reload) and leaves the entry paused, and the older removal's copy
// of the paused name keeps the paused file where it is: the Remove finds nothing under the
// enabled name, and must not report done while the entry still lies paused.
TEST(StartupPropertyCases, ARemovalThatFindsNothingUnderItsNameIsNeverReportedDone) {
    expectEveryRuleHolds({put(Place::units, "w.service"), adminEnable("w.service"),
                          put(Place::units, "w.service.velmo-disabled.velmo-removed"),
                          programBack("w.service"), rescan(), disable("w.service"), settle(),
                          enable("w.service"), failVerb("daemon-reload", 1), disable("w.service"),
                          programGone("w.service"), wait(1000), undo(), removeRow("w.service"),
                          settle()});
}

// The system's entry is removed, which leaves the user's paused copy as the row; the user enables
// that copy, undoes the removal and disables the row at once: the Disable waits for the Undo, and
// once the system's entry is back behind the user's copy (the desktop's to manage by then), says
// so rather than report done while a login starts the system's entry.
TEST(StartupPropertyCases, AChangeWaitsForTheUndoOfItsEntryInAnotherFolder) {
    expectEveryRuleHolds(
        {put(Place::xdg, "a.desktop"), put(Place::user, "a.desktop.velmo-disabled"), restartApp(),
         removeRow("a"), programBack("a"), settle(), enable("a"), undo(), disable("a")});
}

// The user's own copy is removed, which leaves the system's paused copy as the row; the user
// enables that copy, undoes the removal and disables the row before the Enable went out. The
// Disable cannot simply call the Enable off: the Undo brings the user's copy back, which a login
// starts, so the Disable waits for it and says so rather than report done.
TEST(StartupPropertyCases, ADisableNeverCallsOffAnEnableAcrossTheUndoOfAnotherCopy) {
    expectEveryRuleHolds({put(Place::user, "a.desktop"), put(Place::xdg, "a.desktop"),
                          put(Place::units, "w.service"), adminEnable("w.service"),
                          programBack("w.service"), rescan(),
                          member(Place::xdg, "a.desktop", "a.desktop.velmo-disabled"),
                          disable("w.service"), wait(100), programBack("a"), removeRow("a"),
                          enable("a"), undo(), disable("a")});
}

// A member swaps another file in under the paused name after the user's pause, keeping the paused
// one as the older copy; the user then enables the row, or enables and pauses it again (which
// moves nothing), and undoes the pause. The Undo gives back only the file its pause left paused:
// with another one there, or brought back by the Enable, it moves nothing and says so.
TEST(StartupPropertyCases, AnUndoNeverGivesBackAFileItsPauseDidNotLeavePaused) {
    const Steps cases[] = {
        {put(Place::xdg, "a.desktop"), put(Place::xdg, "a.desktop.velmo-disabled"),
         programBack("a"), rescan(),
         member(Place::xdg, "a.desktop.velmo-disabled", "a.desktop.velmo-removed"), disable("a"),
         settle(), member(Place::xdg, "a.desktop.velmo-removed", "a.desktop.velmo-disabled"),
         enable("a"), undo()},
        {put(Place::xdg, "a.desktop"), put(Place::xdg, "a.desktop.velmo-disabled"),
         programBack("a"), rescan(), disable("a"),
         member(Place::xdg, "a.desktop.velmo-disabled", "a.desktop.velmo-removed"), settle(),
         enable("a"), disable("a"), settle(),
         member(Place::xdg, "a.desktop.velmo-removed", "a.desktop.velmo-disabled"), undo()},
    };
    for (const auto& steps : cases) {
        SCOPED_TRACE(describe(steps));
        expectEveryRuleHolds(steps);
    }
}

// A pause, then an Enable that brings the file back; a package then rewrites the file in place,
// switched off by its own keys, and the user undoes the pause: a login starts nothing, so the Undo
// says so rather than report done.
TEST(StartupPropertyCases, AnUndoAfterAnEnableIsNeverReportedDoneWhileTheEntrySwitchesItselfOff) {
    expectEveryRuleHolds({put(Place::user, "b.desktop"), programBack("b"), rescan(), disable("b"),
                          enable("b"), put(Place::user, "b.desktop", true), undo()});
}

// Another member's Enable of a unit that ran dies in its reload, with its file back in place, and
// systemd will not start the unit for a while; the user pauses and enables the row at once (which
// cancel out). The next daemon, finishing that Enable for nobody, must not set the file aside
// again where the start fails: the user's Enable stands, with its file in place.
TEST(StartupPropertyCases, AnEnableTheNextDaemonFinishesKeepsItsFileInPlace) {
    expectEveryRuleHolds(
        {put(Place::units, "u.service"), adminEnable("u.service"), adminStart("u.service"),
         programBack("u.service"), put(Place::units, "w.service.velmo-disabled"), rescan(),
         failVerb("start", 2), member(Place::units, "u.service", "u.service.velmo-disabled"),
         killAt("daemon-reload", true),
         member(Place::units, "u.service.velmo-disabled", "u.service"), disable("u.service"),
         enable("u.service"), removeLeftovers(), wait(6500)});
}

} // namespace
} // namespace velmo::startup::property
