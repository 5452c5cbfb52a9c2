// What the user's changes came to, judged once the app has nothing left to do, and the final
// round: the faults gone, the user asks again for what they last asked.

#include "tests/startup/property/Sequence.h"

#include <algorithm>

namespace velmo::startup::property {
namespace {

using namespace std::chrono_literals;
using Act = Step::Act;
using Change = StartupItemService::HelperUnavailable::Change;
using Reason = StartupItemService::HelperUnavailable::Reason;

std::string what(Act act, bool undoesRemoval) {
    switch (act) {
    case Act::disable:
        return "Disable";
    case Act::enable:
        return "Enable";
    case Act::removeRow:
        return "Remove";
    default:
        return undoesRemoval ? "Undo of a Remove" : "Undo of a Disable";
    }
}

} // namespace

bool Sequence::untouchedSince(const std::string& id, std::size_t step) const {
    const auto it = lastOutside_.find(id);
    return it == lastOutside_.end() || it->second < step;
}

bool Sequence::reportedFailure(const Pressed& p, bool notRespondingOnly) const {
    for (std::size_t i = p.failuresBefore; i < failures_.size(); ++i) {
        const auto& f = failures_[i].failure;
        const bool sameChange = [&] {
            switch (p.act) {
            case Act::disable:
                return f.change == Change::pause;
            case Act::enable:
                return f.change == Change::reEnable;
            case Act::removeRow:
                return f.change == Change::remove && !f.undoing;
            default:
                return p.undoesRemoval ? f.change == Change::remove && f.undoing
                                       : f.change == Change::reEnable;
            }
        }();
        if (f.displayName == p.name && sameChange &&
            (!notRespondingOnly || f.reason == Reason::notResponding)) {
            return true;
        }
    }
    return false;
}

std::optional<Violation> Sequence::resolve() {
    if (rescanAsked_ && untouchedSince("*", *rescanAsked_)) {
        stale_ = false;
    }
    rescanAsked_.reset();
    const Snapshot now = snapshot();
    std::set<std::string> acted;
    for (auto& p : inFlight_) {
        p.done = !p.cut && !reportedFailure(p);
        p.touchedOnItsWay = !untouchedSince(p.id, p.chainStart);
        if (auto v = checkOneFault(p)) {
            return v;
        }
        history_[p.id].push_back(p);
        acted.insert(p.id);
    }
    inFlight_.clear();
    for (const auto& id : acted) {
        const Pressed& last = history_[id].back();
        if (last.done && !last.afterRemoval && untouchedSince(id, last.chainStart)) {
            if (auto v = checkOutcome(last, now)) {
                return v;
            }
        }
    }
    return stale_ ? std::nullopt : checkRows(now);
}

// One lost or late answer, or one daemon death, is met by one retry; only a second fault may
// leave the helper unanswered.
std::optional<Violation> Sequence::checkOneFault(const Pressed& p) {
    const int faults = client_.faults() - p.faultsBefore;
    const int verbFailures = machine_.systemd().failures() - p.verbFailuresBefore;
    if (!p.isolated || p.cut || faults > 1 || verbFailures > 0 || !reportedFailure(p, true)) {
        return std::nullopt;
    }
    return violation("one-fault-failed", what(p.act, p.undoesRemoval) + " of " + p.name + " met " +
                                             std::to_string(faults) +
                                             " fault(s) and was reported as the helper not "
                                             "answering");
}

std::optional<Violation> Sequence::checkOutcome(const Pressed& p, const Snapshot& now) {
    if (p.act == Act::disable) {
        if (const auto starts = loginStarts(now, p.id)) {
            return violation("done-but-not", "Disable of " + p.name +
                                                 " was reported done, yet a login starts content " +
                                                 std::to_string(starts->serial) + " in " +
                                                 placeName(starts->place));
        }
        return std::nullopt;
    }
    if (p.act == Act::removeRow) {
        return checkRemoved(p, now);
    }
    if (p.act == Act::undo && p.undoesRemoval) {
        return checkRemovalUndone(p, now);
    }
    const Pressed* pause = p.act == Act::undo ? donePauseUndoneBy(p) : nullptr;
    if (p.act == Act::undo && !pause) {
        return std::nullopt; // the Undo of a pause that did not happen has nothing to bring back
    }
    // A pause asked while a removal was on its way set aside whatever the order of things made
    // it.
    if (pause && pause->afterRemoval) {
        return std::nullopt;
    }
    if (pause && !pause->touchedOnItsWay) {
        if (auto v = checkGivesBackItsOwn(p, *pause, now)) {
            return v;
        }
    }
    if (auto v = checkStarts(p, now)) {
        return v;
    }
    return checkRoundTrip(p, now);
}

// The row's own file (by its inode: a copy of the same content is another file) is no longer
// under the name it had. A paused copy beside it may stay, where an older removal's copy holds
// its removed name.
std::optional<Violation> Sequence::checkRemoved(const Pressed& p, const Snapshot& now) {
    const auto file = p.entry ? now.at(p.entryPlace, p.entryName) : std::nullopt;
    if (file && file->inode == p.entry->inode) {
        return violation("done-but-not",
                         "Remove of " + p.name + " was reported done, yet content " +
                             std::to_string(p.entry->serial) + " still lies as " + p.entryName);
    }
    return std::nullopt;
}

std::optional<Violation> Sequence::checkRemovalUndone(const Pressed& p, const Snapshot& now) {
    const auto removal = removals_.find(p.undoSerial);
    if (removal == removals_.end() || !removal->second.atRest ||
        !untouchedSince(p.id, removal->second.step)) {
        return std::nullopt;
    }
    // Only the removal is undone: another change of the user's to the entry in between stays.
    const auto& list = history_[p.id];
    if (std::any_of(list.begin(), list.end(), [&](const Pressed& other) {
            return other.step > removal->second.step && other.step < p.step;
        })) {
        return std::nullopt;
    }
    if (const auto diff = roundTripDifference(removal->second.before, layoutOf(now, p.id))) {
        return violation("round-trip", what(p.act, p.undoesRemoval) + " of " + p.name +
                                           " was reported done, and " + *diff);
    }
    return std::nullopt;
}

const Sequence::Pressed* Sequence::pauseOnItsWay(const Pressed& p) const {
    const auto it = history_.find(p.id);
    if (p.atRest || it == history_.end() || it->second.size() < 2) {
        return nullptr;
    }
    const Pressed& before = it->second[it->second.size() - 2];
    return before.act == Act::disable ? &before : nullptr;
}

const Sequence::Pressed* Sequence::donePauseUndoneBy(const Pressed& p) const {
    const auto it = history_.find(p.id);
    if (it == history_.end()) {
        return nullptr;
    }
    const auto pause =
        std::find_if(it->second.begin(), it->second.end(), [&](const Pressed& candidate) {
            return candidate.act == Act::disable && candidate.undoSerial == p.undoSerial &&
                   candidate.done;
        });
    return pause == it->second.end() ? nullptr : &*pause;
}

std::optional<Violation> Sequence::checkStarts(const Pressed& p, const Snapshot& now) {
    const std::string asked = what(p.act, p.undoesRemoval) + " of " + p.name;
    const auto starts = inPlace(now, p.id);
    if (!starts) {
        return violation("done-but-not", asked + " was reported done, yet " +
                                             (isUnit(p.id) ? "its file is not in place"
                                                           : "a login starts nothing"));
    }
    // An Undo, or an Enable asked while the pause before it was on its way, gives back the unit
    // as that pause found it (what the administrator did to it since stands); an Enable of its
    // own starts what ran before it was set aside.
    const Pressed* pause = p.act == Act::undo ? donePauseUndoneBy(p) : pauseOnItsWay(p);
    const bool ran = pause ? pause->runningBefore && untouchedSince(p.id, pause->step)
                           : ranWhenSetAside(starts->serial);
    if (isUnit(p.id) && ran && !now.running.contains(p.id)) {
        return violation("unit-not-running", asked + " was reported done, and " + p.id +
                                                 ", which ran before it was set aside, does "
                                                 "not run");
    }
    return std::nullopt;
}

// An Undo brings back only what its pause set aside: a file newly under the entry's own name
// is the very file the pause's row showed (by its inode: a package may have updated it
// meanwhile), or a copy of its content.
std::optional<Violation> Sequence::checkGivesBackItsOwn(const Pressed& p, const Pressed& pause,
                                                        const Snapshot& now) {
    for (const Place place : placesOf(p.id)) {
        const auto file = now.at(place, enabledName(p.id));
        const auto was = p.inPlaceBefore.find(place);
        const bool newlyThere =
            file && (was == p.inPlaceBefore.end() || was->second != file->inode);
        // (A copy of the very content, put there by hand, gives back the same entry.)
        if (newlyThere && pause.entry && pause.entry->inode != file->inode &&
            pause.entry->serial != file->serial) {
            return violation("done-but-not",
                             "Undo of a Disable of " + p.name + " brought back content " +
                                 std::to_string(file->serial) + " in " + placeName(place) +
                                 ", and its pause had set aside content " +
                                 std::to_string(pause.entry->serial));
        }
    }
    return std::nullopt;
}

// An Enable, or the Undo of a Disable, right after a Disable gives back what it paused.
std::optional<Violation> Sequence::checkRoundTrip(const Pressed& p, const Snapshot& now) {
    const auto& list = history_[p.id];
    if (list.size() < 2) {
        return std::nullopt;
    }
    const Pressed& before = list[list.size() - 2];
    // Where two paused copies were renamed at one tick of the file clock, which of them the
    // Disable paused last is not for the app to know.
    if (before.act != Act::disable || !before.done || !before.atRest || !p.atRest || p.pausedTie ||
        !untouchedSince(p.id, before.step)) {
        return std::nullopt;
    }
    if (const auto diff = roundTripDifference(before.before, layoutOf(now, p.id))) {
        return violation("round-trip", "Disable then " + what(p.act, p.undoesRemoval) + " of " +
                                           p.name + " were reported done, and " + *diff);
    }
    return std::nullopt;
}

std::optional<Violation> Sequence::finish() {
    ++step_;
    client_.calm();
    machine_.systemd().calm();
    settleAll();
    // Every undo window passes.
    advance(AppUnderTest::kUndoWindow + 1s);
    settleAll();
    app_->service().startScan();
    rescanAsked_ = step_;
    settleAll();
    if (auto v = checkAlways()) {
        return v;
    }
    if (auto v = resolve()) {
        return v;
    }
    for (const auto& id : entryIds()) {
        if (auto v = askAgain(id)) {
            return v;
        }
    }
    return std::nullopt;
}

// An Enable that failed ends as if not asked, or is finished when asked again: with the faults
// gone, the user asks again for what they last asked, as the row offers it, and gets it. A unit
// whose row reads enabled while it does not run is asked again the only way the screen allows,
// Disable then Enable, and the fact that it ran must have outlived all of it.
std::optional<Violation> Sequence::askAgain(const std::string& id) {
    const auto it = history_.find(id);
    if (it == history_.end() || it->second.back().cut ||
        !untouchedSince(id, it->second.back().chainStart)) {
        return std::nullopt;
    }
    const Pressed last = it->second.back();
    if (last.afterRemoval) {
        return std::nullopt;
    }
    const bool wantsOn = last.act == Act::enable || (last.act == Act::undo && !last.undoesRemoval);
    const StartupItem* row = app_->row(id);
    if ((!wantsOn && last.act != Act::disable) || !row || row->isLeftover || !row->plistURL ||
        row->switchedOffByKeys) {
        return std::nullopt;
    }
    const auto ask = [&](Act act) -> std::optional<Violation> {
        if (auto v = apply(act == Act::enable ? enable(id) : disable(id))) {
            return v;
        }
        settleAll();
        return resolve();
    };
    std::optional<Violation> v;
    if (wantsOn != row->isEnabled) {
        v = ask(wantsOn ? Act::enable : Act::disable);
    } else if (wantsOn && isUnit(id)) {
        const auto file = snapshot().at(Place::units, id);
        if (file && ranWhenSetAside(file->serial) && !machine_.systemd().running(id)) {
            v = ask(Act::disable);
            if (!v) {
                v = ask(Act::enable);
            }
        }
    }
    const Pressed& asked = history_[id].back();
    if (v || (asked.step != last.step && reportedFailure(asked))) {
        return v; // or refused again: the rules leave it so, and say why
    }
    return checkAskedAgain(last, wantsOn);
}

std::optional<Violation> Sequence::checkAskedAgain(const Pressed& last, bool wantsOn) {
    const Snapshot now = snapshot();
    const auto starts = wantsOn ? inPlace(now, last.id) : loginStarts(now, last.id);
    const std::string story = last.id + ": the user's last " + what(last.act, last.undoesRemoval) +
                              ", asked again with the faults gone, ";
    if (!wantsOn) {
        return starts ? std::optional(violation("not-finished-when-asked-again",
                                                story + "leaves it starting"))
                      : std::nullopt;
    }
    if (!starts) {
        return violation("not-finished-when-asked-again", story + "leaves it not starting");
    }
    if (isUnit(last.id) && ranWhenSetAside(starts->serial) && !now.running.contains(last.id)) {
        return violation("not-finished-when-asked-again",
                         story + "leaves the unit stopped, and it ran before it was set aside");
    }
    return std::nullopt;
}

} // namespace velmo::startup::property
