#pragma once

#include "runtime/ManualScheduler.h"
#include "tests/startup/property/AppUnderTest.h"
#include "tests/startup/property/AppWorker.h"
#include "tests/startup/property/DaemonClient.h"
#include "tests/startup/property/LoginRule.h"
#include "tests/startup/property/Machine.h"
#include "tests/startup/property/Step.h"

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace velmo::startup::property {

// A rule that did not hold, and where.
struct Violation {
    std::size_t step = 0; // the step after which it showed; the steps' count for the final checks
    std::string rule;     // a short name, the same for every breach of one rule
    std::string detail;
};

// One run of the app and the daemon's core together on one machine, driven step by step, with
// what must always hold checked after each step:
// - content-lost: no content that existed is gone, unless the user removed it and its undo
//   window passed;
// - unit-started: no unit runs unless its file is in place and it ran when set aside (an
//   administrator who stopped a unit, or left it stopped when putting it back, is obeyed);
// - row-reads-wrong, no-row: what a row reads is what a login would start, and a paused entry
//   has a row to bring it back (checked once a rescan after the last outside change has ended);
// - member-told-moved, old-copy-for-nothing: a member told "Moved" finds its file moved, and the
//   daemon keeps a copy as the older copy only to make way for another.
// Once the app has nothing left to do, the user's last change of each entry is judged, unless
// someone else touched the entry since the user began the changes on their way together (their
// order at the daemon is then not the user's to know), or a removal was among them:
// - done-but-not, unit-not-running: what was reported done happened (a Disable stops the entry
//   starting; an Enable starts it, and runs the unit again if it ran; an Undo gives back, as its
//   pause found it, only the file its pause set aside; a Remove moves the row's file aside);
// - round-trip: an Enable right after a Disable, or an Undo after a Remove, gives back what was
//   there (but for paused copies renamed at one tick of the file clock, which the app cannot
//   order);
// - one-fault-failed: a change that met at most one lost or late answer or daemon death is not
//   reported as the helper not answering (one retry follows such a fault);
// - not-finished-when-asked-again (finish()): with the faults gone, asking again for what the
//   user last asked finishes it; a unit that ran before its pause runs.
class Sequence {
public:
    explicit Sequence(LeaveOut leaveOut = {});
    ~Sequence();
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    std::optional<Violation> apply(const Step& step);
    // The faults stop, the app finishes what it does, undo windows pass, the user asks again for
    // what they last asked, and the final checks run.
    std::optional<Violation> finish();

    // For the generator.
    const std::vector<StartupItem>& rows() const;
    bool toastShows() const;
    // The app has nothing on its way.
    bool idle() const;
    // Read once after each change of the sequence's (files are read, not watched).
    Snapshot snapshot() const;
    // The requests the app sent and the failures it reported, for a failure's story.
    std::string story() const;
    // The files, the units, the rows and the toast as they are now, for a step-by-step trace.
    std::string state() const;

private:
    // A change the user asked for on the screen.
    struct Pressed {
        Step::Act act = Step::Act::settle;
        bool undoesRemoval = false; // an Undo: of a removal, else of a pause
        std::string id;
        std::string name; // the row's name, as failures name it
        std::size_t step = 0;
        std::size_t failuresBefore = 0;
        int faultsBefore = 0;
        int verbFailuresBefore = 0;
        bool isolated = false; // asked with nothing else going on, and left alone
        bool atRest = false;   // nothing else of its entry's was on its way when asked
        // The first step of the changes it goes with: those of its entry still on their way
        // when it was asked (their order at the daemon is not the user's to know). Judged only
        // if nothing outside touched the entry since.
        std::size_t chainStart = 0;
        // A removal of its entry was on its way when it was asked: what it comes to depends on
        // an order the user cannot know.
        bool afterRemoval = false;
        // Its entry's files were changed from outside after the first of the changes it goes with
        // was asked, and before it was answered: a pause set aside whatever lay under the row's
        // name when its turn came, not surely the file the row showed.
        bool touchedOnItsWay = false;
        bool cut = false; // the app quit before it was answered
        bool done = false;
        Layout before;
        std::map<Place, ino_t> inPlaceBefore; // the files under the entry's own name, by folder
        std::optional<Starter> startedBefore;
        bool runningBefore = false; // its unit ran when it was asked
        // Two paused copies of its entry were last renamed at one tick of the file clock: which
        // one a scan takes for the one paused last is not settled.
        bool pausedTie = false;
        std::set<int> shown; // contents the row showed (a removal's: its file, its paused copy)
        std::optional<FileFacts> entry; // the row's own file (a pause's or a removal's)
        Place entryPlace = Place::user; // and where it lay, under which name
        std::string entryName;
        std::uint64_t undoSerial = 0; // its undo's serial, as undoKey() makes it
    };
    struct Reported {
        AppUnderTest::Failure failure;
        std::size_t step = 0;
    };

    // Steps by who takes them (Sequence.cpp, SequenceUser.cpp).
    void applyOutside(const Step& step);
    void applyFile(const Step& step);
    void applyAdmin(const Step& step);
    void putBackByHand(const Step& step, int serial);
    std::optional<Violation> applyMember(const Step& step);
    void applyFault(const Step& step);
    void applyUser(const Step& step);
    void press(const Step& step);
    void pressRemoval(const StartupItem& row, bool withUndo);
    void pressUndo();
    Pressed pressed(Step::Act act, const std::string& id, const std::string& name);
    void startApp();
    void restartApp();
    void taint(const std::string& id);
    // A rescan started and ended now, as after every outside change when stale rows are left
    // out.
    void rescanToTheEnd();

    // Undo serials count again in each run of the app: with the run, they name one undo.
    std::uint64_t undoKey(std::uint64_t serial) const { return appRuns_ << 32 | serial; }

    // Anything may have changed on disk since the last snapshot.
    void changed() { snapshot_.reset(); }

    // Time (Sequence.cpp).
    void pump();
    void advance(runtime::Duration total);
    void settleAll();

    // Checks (SequenceChecks.cpp, SequenceOutcomes.cpp).
    std::optional<Violation> checkAlways();
    std::optional<Violation> checkContent(const Snapshot& now);
    std::optional<Violation> checkUnits(const Snapshot& now);
    std::optional<Violation> checkRows(const Snapshot& now);
    std::optional<Violation> checkRow(const Snapshot& now, const std::string& id);
    std::optional<Violation> resolve();
    std::optional<Violation> checkOutcome(const Pressed& p, const Snapshot& now);
    std::optional<Violation> checkRemoved(const Pressed& p, const Snapshot& now);
    std::optional<Violation> checkRemovalUndone(const Pressed& p, const Snapshot& now);
    std::optional<Violation> checkOneFault(const Pressed& p);
    std::optional<Violation> checkRoundTrip(const Pressed& p, const Snapshot& now);
    std::optional<Violation> checkGivesBackItsOwn(const Pressed& p, const Pressed& pause,
                                                  const Snapshot& now);
    std::optional<Violation> checkStarts(const Pressed& p, const Snapshot& now);
    std::optional<Violation> askAgain(const std::string& id);
    std::optional<Violation> checkAskedAgain(const Pressed& last, bool wantsOn);
    bool reportedFailure(const Pressed& p, bool notRespondingOnly = false) const;
    // The pause an Undo undoes, when it was reported done.
    const Pressed* donePauseUndoneBy(const Pressed& p) const;
    // The Disable just before an Enable, when it was still on its way as the Enable was asked.
    const Pressed* pauseOnItsWay(const Pressed& p) const;
    bool untouchedSince(const std::string& id, std::size_t step) const;
    bool ranWhenSetAside(int serial) const;
    Violation violation(std::string rule, std::string detail) const;

    LeaveOut leaveOut_;
    Machine machine_;
    runtime::ManualScheduler sched_;
    AppWorker worker_;
    AppFakes fakes_{sched_};
    DaemonClient client_{sched_, machine_};
    std::unique_ptr<AppUnderTest> app_;

    std::size_t step_ = 0;
    std::uint64_t appRuns_ = 0;
    mutable std::optional<Snapshot> snapshot_;
    // Contents that must still be somewhere.
    std::set<int> mustExist_;
    std::map<int, std::pair<Place, std::string>> lastSeen_;
    // Per unit content: it ran when last in place (so a pause that sets it aside keeps that).
    std::map<int, bool> ran_;
    std::set<int> stoppedByAdmin_;
    // Unit contents given a second name by hand, or stopped or started by the administrator
    // while the user's change of them was on its way: which record holds that they ran, or who
    // had the last word, is not this model's to say, so neither running nor stopped is asked of
    // them (save what the administrator stopped).
    std::set<int> uncertain_;
    // Contents a removal the user let pass may take, by its undo's serial.
    std::map<std::uint64_t, std::set<int>> releasable_;
    std::vector<Pressed> inFlight_;
    std::map<std::string, std::vector<Pressed>> history_;
    std::map<std::uint64_t, Pressed> removals_;       // by undo serial
    std::map<std::uint64_t, std::size_t> pausesFrom_; // the chain start of a pause, by its serial
    std::map<std::string, std::size_t> lastOutside_;
    std::vector<Reported> failures_;
    bool stale_ = true;
    // Moves the daemon made for an app that has quit, after the new one scanned.
    bool ghostMoves_ = false;
    std::optional<std::size_t> rescanAsked_;
    bool othersSinceIdle_ = false;
};

// Applies `steps` on a fresh machine, then finish(): the first rule broken. With `trace`, each
// step and the state it leaves are written there.
std::optional<Violation> replay(const Steps& steps, const LeaveOut& leaveOut = {},
                                std::ostream* trace = nullptr);

} // namespace velmo::startup::property
