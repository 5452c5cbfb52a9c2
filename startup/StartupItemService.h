#pragma once

#include "monitor/ProcessSnapshot.h"
#include "platform/InstalledApps.h"
#include "platform/ProcessRunner.h"
#include "platform/ProcessSource.h"
#include "platform/ProcessTerminator.h"
#include "platform/RunningAppRegistry.h"
#include "runtime/CancelToken.h"
#include "runtime/Published.h"
#include "runtime/Scheduler.h"
#include "runtime/Task.h"
#include "runtime/UserDefaults.h"
#include "runtime/Worker.h"
#include "startup/EntryChangeQueue.h"
#include "startup/EntryRenames.h"
#include "startup/ItemBuilder.h"
#include "startup/ProcessStats.h"
#include "startup/StartupHelper.h"
#include "startup/StartupItem.h"
#include "startup/StartupSources.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmo::startup {

// The date the user last left the startup-apps screen (a defaults date). The screen writes it;
// each scan reads it to mark what is new since.
inline const std::string kLastSneakyVisitAtKey = "velmo.startup.lastSneakyVisitAt";

// The one service behind the startup-apps screen: it finds the programs that start with the
// computer or run in the background for the user, and pauses, re-enables, removes or quits them,
// with an undo. Built once by the composition root; main thread only.
//
// Published state (observe with `subscribe`, read with `get()`):
// - `items`: the last published scan, in display order; actions change it at once
//   (optimistically) and the rescan that ends each of them replaces it with what is on disk;
// - `hiddenSystemCount`: entries left out as the system's, the desktop's or Velmo's own;
// - `isScanning`: true from startScan() until the newest scan publishes;
// - `btmStatus`: loaded(itemCount) after every scan;
// - `pendingUndo`: the undo offered after a pause or a removal (the undo toast shows it and runs
//   an UndoCountdown over it);
// - `helperUnavailable`: why a change did not happen (the helper toast shows it and runs a
//   HelperToastTimer over it).
//
// Changes are renames, never deletions: a paused entry gets ".velmo-disabled" after its name, a
// removed one ".velmo-removed", and a removed file is deleted only when its undo window ends.
// The changes of one entry go one after another (EntryChangeQueue), and each acts only on what is
// on disk when it runs: a row whose files changed since the scan moves nothing, and says so.
// Entries of the user's own folder are renamed by the app; those of the system's folders through
// the helper daemon. Every change that did not happen is reported (`helperUnavailable`), offers
// no undo, and the rescan that follows shows the disk as it is.
class StartupItemService {
public:
    // The pending undo of one pause or removal.
    struct UndoAction {
        enum class Kind { paused, removed };
        Kind kind = Kind::paused;
        std::string itemID;
        std::string displayName; // at the time of the action
        runtime::WallTime createdAt{};
        // Removals only: the entry's file under its enabled name.
        std::optional<std::string> removedFromURL;
        // Removals only: the entry lay under its paused name, so an undo brings it back paused.
        bool wasPaused = false;
        // Tells apart two actions recorded in one instant.
        std::uint64_t serial = 0;
        // Pauses only: the file paused, under its enabled name. The undo brings back this one,
        // whichever file the row's own actions would move by then.
        std::optional<std::string> pausedURL{};

        bool operator==(const UndoAction&) const = default;
    };

    // Why a change did not happen: the helper daemon could not be asked (not approved, or it did
    // not answer), or the change was refused, by the helper or by the disk for a local rename, or
    // the files behind the row changed since the scan (`changed`: nothing was moved, and the
    // rescan shows them as they are now).
    struct HelperUnavailable {
        enum class Reason { notApproved, notResponding, refused, changed };
        // What the user asked for.
        enum class Change { pause, reEnable, remove };
        std::string displayName;
        runtime::WallTime shownAt{};
        Reason reason = Reason::notResponding;
        std::uint64_t serial = 0;
        // An undo's move back failed: the entry stays removed, its backup kept.
        bool undoing = false;
        Change change = Change::remove;
        // Why it was refused, as the helper or the system said it; for the log and the toast's
        // accessible description.
        std::string detail{};
        // An undo's entry came back, but the paused copy its removal took along stays removed.
        bool copyLeftAside = false;

        bool operator==(const HelperUnavailable&) const = default;
    };

    struct BTMStatus {
        enum class Kind { loaded, helperFailed, unknown, helperNotEnabled, helperTimedOut };
        Kind kind = Kind::unknown;
        int itemCount = 0;   // loaded
        std::string message; // helperFailed

        bool operator==(const BTMStatus&) const = default;
        static BTMStatus loaded(int count) { return {Kind::loaded, count, {}}; }
    };

    struct Dependencies {
        runtime::Scheduler& scheduler;
        // Runs the blocking steps: the store's decoding, the process-table reading, local renames
        // and deleting backups.
        runtime::Worker& worker;
        runtime::UserDefaults& defaults;
        StartupSources sources;
        platform::InstalledApps& installedApps;
        platform::RunningAppRegistry& runningApps;
        // Read on the worker only.
        platform::ProcessSource& processTable;
        // Runs launchctl for launchd lists.
        platform::ProcessRunner& runner;
        StartupHelper& helper;
        // The monitor's last pass: each process's processor share.
        std::function<std::vector<monitor::ProcessSnapshot>()> monitorProcesses;
        // The desktop's own startup settings, for entries it manages; given the entry's file to
        // show where the desktop has none.
        std::function<void(const std::optional<std::string>& entryFile)> openStartupApplications;
        FileProbe files = FileProbe::system();
        // Only this user's processes are an entry's app running.
        std::uint32_t userId = static_cast<std::uint32_t>(::geteuid());
        // Asks a running program that has no window to end; none signals nothing.
        platform::ProcessTerminator* processTerminator = nullptr;
    };

    explicit StartupItemService(Dependencies deps);
    ~StartupItemService();
    StartupItemService(const StartupItemService&) = delete;
    StartupItemService& operator=(const StartupItemService&) = delete;

    runtime::Published<std::vector<StartupItem>> items;
    runtime::Published<int> hiddenSystemCount;
    runtime::Published<bool> isScanning;
    runtime::Published<BTMStatus> btmStatus;
    runtime::Published<std::optional<UndoAction>> pendingUndo;
    runtime::Published<std::optional<HelperUnavailable>> helperUnavailable;

    // Starts a scan and returns at once. Scans are not serialised, but only the newest publishes:
    // a newer scan, or an optimistic change, supersedes any started before it.
    void startScan();
    // The last-visit date the newest scan read when it started.
    runtime::WallTime lastVisitAtScanTime() const { return lastVisitAtScanTime_; }

    // The items that are leftovers, in list order.
    std::vector<StartupItem> leftovers() const;
    // Enabled items, not leftovers, whose description says they update something.
    std::vector<StartupItem> updaters() const;

    // Pauses (false) or re-enables (true) one item; records an undo only when pausing with
    // `recordUndo`. An item the system or the desktop manages, or one its own keys switch off,
    // opens the desktop's startup settings instead. Like every action, it renames where the
    // folder of the file says: the app in the user's folder, the helper in the system's.
    void setEnabled(bool enabled, const StartupItem& item, bool recordUndo);
    // Pauses every enabled updater, without undo.
    void pauseAllUpdaters();
    // Moves the item's entry aside under the removed name (from its paused name when it is
    // paused); one under its enabled name takes a stale paused copy lying beside it along, under
    // that copy's own removed name, and its undo brings both back. Records an undo when asked.
    // Nothing for an item without an entry.
    void remove(const StartupItem& item, bool recordUndo);
    // Asks the item's running app to quit (once), then rescans after 0.8 s, which shows whether
    // it did. An app no scope or window names, found by its entry's program, is asked through each
    // of its processes' windows. A program with no window at all is asked as logging out asks
    // it: each of the user's processes the last scan counted as its app is sent SIGTERM, if it
    // is still that process. Without a window list nothing is signalled: a program whose windows
    // cannot be seen cannot be told from one that has none.
    void quit(const StartupItem& item);

    // Re-enables the file the pause moved and clears the pending undo. A pause whose move has not
    // gone out yet is called off instead; one on its way is answered first, and is not tried
    // again once undone.
    void undoPause(const UndoAction& action);
    // Moves the removed entry back (paused again if it was), then clears the pending undo if it
    // is still this action. From then on the action is never committed. A removal whose move has
    // not gone out yet is called off instead; one whose move is on its way is answered first.
    // The move back takes its place in the entry's line: a change asked after it waits for it,
    // and no retry of it follows that change.
    // A move back the helper does not make is reported (`helperUnavailable`, `undoing`).
    void undoRemove(const UndoAction& action);
    // Deletes a removal's backup in the background, unless its undo has begun: only what that
    // removal moved aside, and only in the user's own folder (what the helper set aside in the
    // system's folders stays for the administrator, as nothing of Velmo's deletes there).
    void commitRemoval(const UndoAction& action);

    // The helper toast's remedies: a forced reinstall run to its end, or the approval prompt.
    void reinstallHelper();
    void openHelperApproval();

    // Runs launchctl with `arguments`; its output as UTF-8 (empty when it is not), whatever its
    // exit status; nothing when it could not be started.
    runtime::Task<std::optional<std::string>> runLaunchctl(std::vector<std::string> arguments);

    const StartupSources& sources() const { return deps_.sources; }

private:
    struct EntryMove {
        std::string from;
        std::string to;
        bool mayReplaceBackup = false;
    };
    using Change = HelperUnavailable::Change;
    // Why one move did not happen.
    struct MoveFailure {
        HelperUnavailable::Reason reason = HelperUnavailable::Reason::notResponding;
        std::string detail{};
    };
    // What the helper's success said of a move's source: it moved it, or found nothing there on
    // its first try, or on the retry after the first try's answer was lost (which may have moved
    // it).
    enum class SourceFound { moved, goneAtFirst, goneOnRetry };
    using Queued = std::shared_ptr<EntryChangeQueue::Change>;
    using Outcome = EntryChangeQueue::Outcome;
    // A removal with an undo whose entry has not been moved aside yet.
    struct RemovalUnderWay {
        bool moveSent = false;
        bool calledOff = false;         // undone before its move went out
        std::optional<UndoAction> undo; // undone while its move was on its way
        bool committed = false;         // its undo window ended while it was under way
        Queued change;                  // its place in its entry's line
        Queued restoring;               // the place of its undo's move back, once undone
    };

    static runtime::Task<> runScan(StartupItemService* self, runtime::CancelToken alive,
                                   std::uint64_t scan, runtime::WallTime lastVisit);
    // A process the published scan counted as an entry's app: always one of the user's own.
    struct CountedProcess {
        platform::RunningApp app;
        std::uint64_t startTicks = 0;
        // Counted by its entry's program: no app named it.
        bool byProgram = false;
    };

    // The apps and the program processes the scan found, each named by its start in `reading`.
    static std::vector<CountedProcess>
    countedProcesses(const std::vector<platform::RunningApp>& apps,
                     const std::vector<platform::RunningApp>& programApps,
                     const ProcessReading& reading);
    void applyScan(std::uint64_t scan, std::vector<StartupItem> newItems, int hiddenCount,
                   std::vector<CountedProcess> counted);
    // Scans started before now may no longer publish.
    void supersedeScans();
    bool superseded(std::uint64_t scan) const;
    bool changedByHelper(const std::string& entryPath) const;
    bool usesLaunchctl(const std::string& entryPath) const;
    // A pause or re-enable that did not happen: said, and its undo withdrawn.
    void reportFailure(MoveFailure failure, const std::string& itemID,
                       const std::string& displayName, Change change);
    // A removal whose entry stayed where it was: said, and its undo withdrawn.
    void reportFailedRemoval(MoveFailure failure, const std::string& displayName,
                             std::uint64_t serial);
    // What a change on a row whose files changed since the scan says.
    static MoveFailure rowChanged(const StartupItem& row);
    HelperUnavailable newFailure(MoveFailure failure, std::string displayName, Change change,
                                 bool undoing = false);
    void clearPendingUndo(const UndoAction& action);
    void withdrawUndoOfCalledOffPause(const std::string& itemID, const std::string& enabledPath);
    // Moves a removed entry back, by the folder it lies in, in the turn of `change`.
    runtime::Task<> restore(const UndoAction& action, Queued change);
    // The undo of a removal takes its place in its entry's line.
    Queued queueRestore(const UndoAction& action);
    // Just before a removal's move goes out: false when an undo has called it off.
    bool removalGoesAhead(std::uint64_t serial);
    // A removal's move was answered: an undo that waited for it goes on now. True when one did.
    // `known`: what lies aside is known (the helper moved the entry, or a local removal, which
    // records what it moved); otherwise the undo looks on disk.
    bool removalAnswered(std::uint64_t serial, bool known);
    // The row reads `enabled` at once; the rescan that ends the change replaces it.
    void showEnabled(const std::string& itemID, bool enabled);
    // Pauses or re-enables the item's file in its turn; `check`: only if the disk still shows
    // the row as it is.
    void changeEnabled(bool enabled, const StartupItem& item, Queued change, bool check,
                       std::uint64_t undoes = 0);
    // A pause with an undo set `paused` aside: the file its undo may give back.
    static runtime::Task<bool> notePaused(StartupItemService* self, runtime::CancelToken alive,
                                          std::uint64_t serial, std::string paused);
    // Whether an undo's pause set aside the file now under the entry's paused name, or with none
    // there, the file under its enabled name (true when unknown).
    static runtime::Task<bool> pausedFileHolds(StartupItemService* self, std::uint64_t serial,
                                               std::string enabledPath);
    // The undo of a pause, in its turn after that pause (`undoes`, when it is still queued).
    void reEnable(const UndoAction& action, Queued undoes);
    // Deletes what a local removal set aside.
    void deleteSetAside(std::uint64_t serial, const std::string& enabledPath);
    // Waits for the change before `change`; false when the service went meanwhile.
    static runtime::Task<bool> turnCame(runtime::CancelToken alive, Queued change);
    // One of startup/RowCheck's checks of `row` against the disk, read on the worker.
    using RowCheckFn = bool (*)(const StartupItem&, const StartupSources&);
    static runtime::Task<bool> rowHolds(StartupItemService* self, StartupItem row,
                                        RowCheckFn check);
    // Ends a change's turn. True when no later change of its entry was asked: only the last
    // word on an entry says how it went and scans again.
    bool endTurn(const Queued& change, Outcome outcome);

    // A change of one row's entry: the row as the user saw it, whether to check it against the
    // disk first, and the change's place in its entry's queue. A change the user asked on a row
    // while another of its entry's was on its way finds the disk as that one left it, so only
    // its entry is checked (`checkEntry`): it must still be read from the row's file.
    struct RowChange {
        StartupItem row;
        bool check = false;
        Queued change;
        bool checkEntry = false;
        // An undo's: the serial of the pause it undoes, whose file it gives back only if that
        // file still lies under the paused name.
        std::uint64_t undoes = 0;
    };
    static runtime::Task<> setEnabledLocally(StartupItemService* self, runtime::CancelToken alive,
                                             bool enabled, RowChange change);
    static runtime::Task<> setEnabledViaHelper(StartupItemService* self, runtime::CancelToken alive,
                                               bool enabled, RowChange change);
    // The end of a pause or re-enable, whichever way it went.
    void endEnabledChange(bool enabled, const RowChange& change, Outcome outcome,
                          std::optional<MoveFailure> failure);
    // A removal that moved nothing, as its row's files changed since the scan.
    void abandonRemoval(const RowChange& change, std::uint64_t serial);
    // A removal through the helper was answered (`failure` when it did not go aside).
    void endRemovalViaHelper(const RowChange& change, std::uint64_t serial,
                             std::optional<MoveFailure> failure);
    // The change's turn, then (when asked) its row checked against the disk: whether the disk
    // still shows it; nothing when the service went meanwhile.
    static runtime::Task<std::optional<bool>> inTurn(StartupItemService* self,
                                                     runtime::CancelToken alive, RowChange change);
    // Whether the disk still shows what the user's last word on the row, a change that called
    // this one off, acted on; nothing when the service went meanwhile.
    static runtime::Task<std::optional<bool>>
    lastWordHolds(StartupItemService* self, runtime::CancelToken alive, RowChange change);
    // Runs launchctl `verb` on a list; false when the service went meanwhile.
    static runtime::Task<bool> launchctl(StartupItemService* self, runtime::CancelToken alive,
                                         std::string verb, std::string path);
    static runtime::Task<> removeLocally(StartupItemService* self, runtime::CancelToken alive,
                                         RowChange change, bool wasPaused, std::uint64_t serial);
    // `copy`: the move of the paused copy that may lie beside an entry under its enabled name,
    // taken along when it is there.
    static runtime::Task<> removeViaHelper(StartupItemService* self, runtime::CancelToken alive,
                                           EntryMove move, std::optional<EntryMove> copy,
                                           RowChange change, std::uint64_t serial);
    // A removal's first steps: its turn, the row checked against the disk (when asked), and
    // whether its paused copy lies beside it. Nothing when it does not go on.
    static runtime::Task<std::optional<bool>> removalReady(StartupItemService* self,
                                                           runtime::CancelToken alive,
                                                           RowChange change, std::uint64_t serial,
                                                           std::optional<std::string> copy);
    static runtime::Task<> restoreLocally(StartupItemService* self, runtime::CancelToken alive,
                                          UndoAction action, Queued change);
    // The undo of a removal that failed: a move back only if its entry lies aside after all.
    static runtime::Task<> restoreIfAside(StartupItemService* self, runtime::CancelToken alive,
                                          UndoAction action, Queued change);
    // The entry back, then the paused copy its removal took along; either may be left out. Each
    // move gets a removal's retry unless a later change of the entry follows it; should one fail
    // even so, the failure says what is back.
    static runtime::Task<> restoreViaHelper(StartupItemService* self, runtime::CancelToken alive,
                                            UndoAction action, std::optional<EntryMove> move,
                                            std::optional<EntryMove> copy, Queued change);
    // The move back of the paused copy a removal took along.
    static EntryMove pausedCopyBack(const std::string& enabledPath);
    // Quit's two ways: the windows of the app, true when any was asked; else the processes.
    bool askWindowsToClose(const std::string& bundleID);
    void terminateProcesses(const std::string& bundleID);
    static runtime::Task<> rescanAfterQuit(StartupItemService* self, runtime::CancelToken alive);
    static runtime::Task<> reinstallToTheEnd(StartupHelper* helper);
    // The move; when the helper did not answer, one forced reinstall and one retry. A refusal is
    // the helper's answer, which a reinstall would not change. No retry goes out for a `change`
    // that a later change of its entry follows: the user's last action is the last word.
    // `found`: what the helper's success said of the source.
    static runtime::Task<std::optional<MoveFailure>>
    moveThroughHelper(StartupItemService* self, runtime::CancelToken alive, EntryMove move,
                      const EntryChangeQueue::Change* change = nullptr,
                      SourceFound* found = nullptr);
    // A removal's moves: its paused copy's (when given), then its entry's. `setAside` is made
    // false when neither move found anything to set aside.
    static runtime::Task<std::optional<MoveFailure>>
    moveAsideThroughHelper(StartupItemService* self, runtime::CancelToken alive, EntryMove move,
                           std::optional<EntryMove> copy, std::uint64_t serial, bool* setAside);

    Dependencies deps_;
    std::uint64_t scansStarted_ = 0;
    std::uint64_t oldestPublishable_ = 1;
    std::uint64_t nextSerial_ = 1;
    std::set<std::uint64_t> restoring_;
    // By the serial of the removal's undo.
    std::map<std::uint64_t, RemovalUnderWay> removals_;
    // Removals whose move failed, until their undo or commit.
    std::set<std::uint64_t> failedRemovals_;
    // What each local removal with an undo moved aside, until its undo or commit.
    std::map<std::uint64_t, SetAside> setAside_;
    EntryChangeQueue queue_;
    // Removals through the helper whose entry's paused copy went aside with it (or may have,
    // its move not answered), until their undo or commit: only these bring a copy back.
    std::set<std::uint64_t> pausedCopiesAside_;
    // The file the last pause with an undo set aside, by that undo's serial.
    std::optional<std::pair<std::uint64_t, FileId>> lastPaused_;
    // The published scan's processes that count as their entries' apps.
    std::vector<CountedProcess> counted_;
    runtime::WallTime lastVisitAtScanTime_{};
    runtime::Lifetime lifetime_;
};

} // namespace velmo::startup
