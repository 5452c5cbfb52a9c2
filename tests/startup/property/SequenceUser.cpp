// The user's steps: what the startup screen offers on each row, the undo toast, rescans, the
// app's restart, and time passing.

#include "tests/startup/property/Sequence.h"

#include <algorithm>

namespace velmo::startup::property {
namespace {

using Act = Step::Act;

} // namespace

// Both rescan and restartApp record the current step in rescanAsked_, so a restart counts as
// asking for a rescan; any act not listed here settles all pending work instead.
void Sequence::applyUser(const Step& step) {
    switch (step.act) {
    case Act::disable:
    case Act::enable:
    case Act::removeRow:
        press(step);
        return;
    case Act::removeLeftovers: {
        // Taken once, as the banner does: each removal republishes the list.
        const auto leftovers = app_->service().leftovers();
        for (const auto& row : leftovers) {
            pressRemoval(row, false);
        }
        return;
    }
    case Act::undo:
        pressUndo();
        return;
    case Act::rescan:
        app_->service().startScan();
        rescanAsked_ = step_;
        return;
    case Act::restartApp:
        restartApp();
        rescanAsked_ = step_;
        return;
    case Act::wait:
        advance(std::chrono::milliseconds(step.number));
        return;
    default:
        settleAll();
        return;
    }
}

// What the row's own button does: Remove on a leftover, else Disable or Enable as it reads. A row
// the desktop manages (nothing to move, or switched off by its keys) opens the desktop's settings
// instead, which changes nothing here.
void Sequence::press(const Step& step) {
    // A missing row, one with no plistURL, or one switched off by its keys returns before anything
    // is recorded in inFlight_.
    const StartupItem* found = app_->row(step.name);
    if (!found || !found->plistURL || found->switchedOffByKeys) {
        return;
    }
    // Copied so the row stays as it was pressed even if the service republishes its list during
    // the calls below.
    const StartupItem row = *found;
    if (step.act == Act::removeRow) {
        if (row.isLeftover) {
            pressRemoval(row, true);
        }
        return;
    }
    const bool enabling = step.act == Act::enable;
    // A leftover cannot be toggled, and pressing toward the state the row already shows does
    // nothing.
    if (row.isLeftover || row.isEnabled == enabling) {
        return;
    }
    // Recorded before setEnabled, so pressed() and the entry facts capture the disk as it was
    // before this change.
    inFlight_.push_back(pressed(step.act, row.id, row.displayName));
    if (const auto file = row.entryFile ? machine_.locate(*row.entryFile) : std::nullopt) {
        inFlight_.back().entry = snapshot().at(file->first, file->second);
        inFlight_.back().entryPlace = file->first;
        inFlight_.back().entryName = file->second;
    }
    app_->service().setEnabled(enabling, row, true);
    changed();
    // The Undo of this pause goes by this serial.
    const auto& undo = app_->service().pendingUndo.get();
    // The serial is kept only when the pending Undo is a pause of this same row.
    if (!enabling && undo && undo->kind == AppUnderTest::UndoAction::Kind::paused &&
        undo->itemID == row.id) {
        inFlight_.back().undoSerial = undoKey(undo->serial);
    }
}

// Collects the serials of the files the row showed, so the checks know what this removal may
// delete. With an Undo, the same set is stored in releasable_ and removals_, keyed by the Undo's
// serial.
void Sequence::pressRemoval(const StartupItem& row, bool withUndo) {
    Pressed p = pressed(Act::removeRow, row.id, row.displayName);
    const Snapshot now = snapshot();
    if (const auto file = row.entryFile ? machine_.locate(*row.entryFile) : std::nullopt) {
        const auto& [place, name] = *file;
        if (const auto facts = now.at(place, name)) {
            p.shown.insert(facts->serial);
            p.entry = facts;
            p.entryPlace = place;
            p.entryName = name;
        }
        // One under its enabled name takes its paused copy along.
        if (const auto copy = now.at(place, pausedName(row.id));
            copy && name != pausedName(row.id)) {
            p.shown.insert(copy->serial);
        }
    }
    app_->service().remove(row, withUndo);
    changed();
    const auto& undo = app_->service().pendingUndo.get();
    if (withUndo && undo && undo->kind == AppUnderTest::UndoAction::Kind::removed) {
        p.undoSerial = undoKey(undo->serial);
        releasable_[p.undoSerial] = p.shown;
        removals_[p.undoSerial] = p;
    }
    inFlight_.push_back(std::move(p));
}

void Sequence::pressUndo() {
    // Read before the press, because pressed() below computes idle() after the Undo has already
    // changed the state.
    const bool wasIdle = idle();
    const auto action = app_->pressUndo();
    changed();
    if (!action) {
        return;
    }
    Pressed p = pressed(Act::undo, action->itemID, action->displayName);
    p.isolated = wasIdle;
    p.undoesRemoval = action->kind == AppUnderTest::UndoAction::Kind::removed;
    p.undoSerial = undoKey(action->serial);
    inFlight_.push_back(std::move(p));
}

// Stores the counts of failures, faults and verb failures as they stand now, so later checks weigh
// only new ones.
Sequence::Pressed Sequence::pressed(Step::Act act, const std::string& id, const std::string& name) {
    const Snapshot now = snapshot();
    Pressed p;
    p.act = act;
    p.id = id;
    p.name = name;
    p.step = step_;
    p.failuresBefore = failures_.size();
    p.faultsBefore = client_.faults();
    p.verbFailuresBefore = machine_.systemd().failures();
    p.isolated = idle();
    p.atRest = std::none_of(inFlight_.begin(), inFlight_.end(),
                            [&](const Pressed& other) { return other.id == id; });
    // chainStart is the earliest step among in-flight presses of this id. For example, with a
    // Remove at step 5 and a Disable at step 7 still on their way, a press at step 9 gets
    // chainStart 5 and afterRemoval true.
    p.chainStart = step_;
    for (const auto& other : inFlight_) {
        if (other.id == id) {
            p.chainStart = std::min(p.chainStart, other.chainStart);
            p.afterRemoval = p.afterRemoval || other.act == Act::removeRow || other.afterRemoval;
        }
    }
    p.before = layoutOf(now, id);
    // Keeps, for each place, the inode of the file under its enabled name.
    for (const Place place : placesOf(id)) {
        if (const auto file = now.at(place, enabledName(id))) {
            p.inPlaceBefore[place] = file->inode;
        }
    }
    p.startedBefore = loginStarts(now, id);
    p.runningBefore = now.running.contains(id);
    std::vector<std::int64_t> paused;
    for (const Place place : placesOf(id)) {
        if (const auto copy = now.at(place, pausedName(id))) {
            paused.push_back(copy->changedAt);
        }
    }
    // After sorting, pausedTie holds when the two newest paused copies share a changedAt: times 3,
    // 7 and 7 tie, but 3 and 7 do not.
    std::sort(paused.begin(), paused.end());
    p.pausedTie = paused.size() >= 2 && paused[paused.size() - 1] == paused[paused.size() - 2];
    return p;
}

} // namespace velmo::startup::property
