#pragma once

#include "runtime/Completion.h"
#include "runtime/Scheduler.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmo::startup {

// The changes of each entry, by its file under its enabled name, one after another: each waits
// for the outcome of the one before it, so the disk ends as the user's last action left it
// whatever order the answers come in. A change also waits for those asked before it of the same
// entry in another folder (a desktop entry's user and system copies), which it is not otherwise
// ordered or called off against. A change followed by another sends no retry (the later one
// is the user's last word), and a change with its opposite asked before its move went out is
// called off with it, when nothing of the app's is on its way before it, nothing of another
// folder's copy was asked since it, and the opposite leaves the entry as it stood before that
// change. Main thread only.
class EntryChangeQueue {
public:
    struct Change {
        // `restore`: the undo of a removal.
        enum class Kind { pause, enable, remove, restore };
        // What its answer says of its move.
        enum class Outcome { notMoved, moved, unknown };

        Change(runtime::Scheduler& scheduler, Kind k, std::string p)
            : kind(k), path(std::move(p)), done(scheduler) {}

        Kind kind;
        std::string path;
        // The serial of a pause's or a removal's undo.
        std::uint64_t serial = 0;
        // Nothing of the app's was under way for the entry when it was asked: the row it was
        // asked on shows the disk as a scan read it, and may be checked against it.
        bool firstInLine = true;
        // How the entry stands for it when its turn comes, if all before it go as asked:
        // enabled, paused, or not known (removed, or a removal's undo).
        std::optional<bool> enabledBefore;
        // The change it waits for; let go once that one has ended.
        std::shared_ptr<Change> before;
        // The last changes of the same entry under another folder's file (a desktop entry's
        // copies), which it waits for too: what a login starts for the entry depends on them.
        std::vector<std::shared_ptr<Change>> besideBefore;
        // An Enable right after a pause (its undo, or the row's Enable): when that pause surely
        // moved nothing, neither does this.
        std::shared_ptr<Change> undoes;
        bool moveSent = false;
        // Undone before its move went out: it moves nothing.
        bool calledOff = false;
        Outcome outcome = Outcome::unknown;
        // Completed when it has ended.
        runtime::Completion<> done;

        // Called off, or the Enable after a pause that surely moved nothing, and found the entry
        // enabled (the change before it went as asked): nothing to move, and nothing to say.
        bool movesNothing() const {
            return calledOff || (undoes && undoes->outcome == Outcome::notMoved &&
                                 undoes->enabledBefore == std::optional<bool>(true));
        }
    };
    using Kind = Change::Kind;
    using Outcome = Change::Outcome;

    // Held by a change's task for its whole run: when the task ends, whichever way (its service
    // may be gone), the change after it stops waiting, so no task is left waiting forever.
    class Turn {
    public:
        explicit Turn(std::shared_ptr<Change> change) : change_(std::move(change)) {}
        ~Turn() { change_->done.complete(); }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        std::shared_ptr<Change> change_;
    };

    explicit EntryChangeQueue(runtime::Scheduler& scheduler) : sched_(scheduler) {}

    // Queues a change of the entry at `path`. A pause and an Enable cancel each other while the
    // first has not sent its move, nothing of the app's is on its way before it, and the second
    // leaves the entry as it stood before the first: that one is called off, and nothing is
    // queued (nullptr). `undoes`: the pause an undo brings back, when another change came between
    // them. `shownEnabled`: how the row the change was asked on showed the entry, when nothing of
    // the entry's is queued.
    std::shared_ptr<Change> add(Kind kind, const std::string& path, std::uint64_t serial = 0,
                                std::shared_ptr<Change> undoes = nullptr,
                                std::optional<bool> shownEnabled = std::nullopt);
    // The change of this kind with this undo serial, while it is queued or under way.
    std::shared_ptr<Change> find(Kind kind, const std::string& path, std::uint64_t serial) const;
    // Another change of its entry was asked after it and not called off: the user's last word
    // is a later one.
    bool followed(const Change& change) const;
    // Ends a change with what became of its move; the change after it goes on.
    void finish(const std::shared_ptr<Change>& change, Outcome outcome);

private:
    // The last change queued of each other folder's file of the entry at `path`.
    std::vector<std::shared_ptr<Change>> besideLast(const std::string& path) const;
    // A change of another folder's file of the entry at `path` was asked after `change` and is
    // still queued or under way.
    bool besideAskedSince(const std::string& path, const Change& change) const;

    runtime::Scheduler& sched_;
    std::map<std::string, std::deque<std::shared_ptr<Change>>> queues_;
};

} // namespace velmo::startup
