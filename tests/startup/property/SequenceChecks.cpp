// The rules that hold after every step (contents, units), what a row reads once the app has
// rescanned, and what another member's request must find.

#include "tests/startup/property/Sequence.h"

#include "protocol/OlderCopies.h"

#include <algorithm>

namespace velmo::startup::property {
namespace {

// A reply counts as a completed move only when it compares equal to this value as a whole.
const protocol::HelperReply kMoved{0, "Moved"};

// Names a file for violation messages as its place's name and its file name, joined by one space.
std::string where(Place place, const std::string& name) {
    return placeName(place) + " " + name;
}

} // namespace

// Every violation carries the step at which it was found, so a report points at the step that
// broke the rule.
Violation Sequence::violation(std::string rule, std::string detail) const {
    return {step_, std::move(rule), std::move(detail)};
}

// A serial counts as having run only when ran_ holds it as true and it is not in uncertain_. An
// unrecorded serial counts as not having run.
bool Sequence::ranWhenSetAside(int serial) const {
    const auto it = ran_.find(serial);
    return it != ran_.end() && it->second && !uncertain_.contains(serial);
}

// Content is checked before units on one shared snapshot. The first violation found is returned,
// so units go unchecked once content has failed.
std::optional<Violation> Sequence::checkAlways() {
    const Snapshot now = snapshot();
    if (auto v = checkContent(now)) {
        return v;
    }
    return checkUnits(now);
}

std::optional<Violation> Sequence::checkContent(const Snapshot& now) {
    const auto present = now.serials();
    // Each serial in mustExist_ has to appear in the snapshot. The message names where it lay in
    // the last snapshot that passed this check.
    for (const int serial : mustExist_) {
        if (!present.contains(serial)) {
            const auto& [place, name] = lastSeen_[serial];
            return violation("content-lost", "content " + std::to_string(serial) +
                                                 ", last seen as " + where(place, name) +
                                                 ", is gone, and no removal the user let pass "
                                                 "took it");
        }
    }
    // lastSeen_ is refreshed only after every required serial was found, so a loss is reported
    // with the place from the previous passing step. If two files share a serial, the one visited
    // later in the map wins.
    for (const auto& [file, facts] : now.files) {
        lastSeen_[facts.serial] = file;
    }
    return std::nullopt;
}

std::optional<Violation> Sequence::checkUnits(const Snapshot& now) {
    // Each running unit has to have its file in place under the units folder.
    for (const auto& unit : now.running) {
        const auto file = now.at(Place::units, unit);
        if (!file) {
            return violation("unit-started", unit + " runs with its file set aside");
        }
        // The unit passes when its content ran before being set aside, or when that is uncertain
        // and the administrator did not stop it. For example, serial 7 in uncertain_ and not in
        // stoppedByAdmin_ passes; adding 7 to stoppedByAdmin_ makes it fail with the administrator
        // message.
        if (!ranWhenSetAside(file->serial) &&
            (!uncertain_.contains(file->serial) || stoppedByAdmin_.contains(file->serial))) {
            return violation("unit-started",
                             unit + " (content " + std::to_string(file->serial) + ") runs, yet " +
                                 (stoppedByAdmin_.contains(file->serial)
                                      ? "the administrator stopped it"
                                      : "it was not running before it was set aside"));
        }
    }
    return std::nullopt;
}

std::optional<Violation> Sequence::checkRows(const Snapshot& now) {
    // Stops at the first entry whose row breaks a rule.
    for (const auto& id : entryIds()) {
        if (auto v = checkRow(now, id)) {
            return v;
        }
    }
    return std::nullopt;
}

std::optional<Violation> Sequence::checkRow(const Snapshot& now, const std::string& id) {
    const auto& list = rows();
    const auto count =
        std::count_if(list.begin(), list.end(), [&](const StartupItem& i) { return i.id == id; });
    if (count > 1) {
        return violation("row-reads-wrong", "two rows for " + id);
    }
    const StartupItem* row = app_->row(id);
    // A missing row reads as not starting. A present row reads as starting only when it is enabled
    // and timed to start with the Mac.
    const bool reads = row && row->isEnabled && row->timing == StartupItem::Timing::startsWithMac;
    const auto starts = loginStarts(now, id);
    if (starts && !reads) {
        return violation("row-reads-wrong", "a login starts " + id + " (content " +
                                                std::to_string(starts->serial) + " in " +
                                                placeName(starts->place) + "), and its row " +
                                                (row ? "reads it as not starting" : "is missing"));
    }
    if (!starts && reads) {
        return violation("row-reads-wrong",
                         "a login starts nothing of " + id + ", and its row reads it enabled");
    }
    // From here on, when starts holds, row is present and reads starting, because both mismatches
    // returned above. The row must name the enabled file in exactly the place the login starts
    // from; an absent entryFile never matches.
    const std::string decider = starts ? machine_.path(starts->place, enabledName(id)) : "";
    if (starts && row->entryFile != decider) {
        return violation("row-reads-wrong", "the row of " + id + " reads " +
                                                row->entryFile.value_or("no file") +
                                                ", and a login starts " + decider);
    }
    bool inPlace = false;
    bool paused = false;
    bool switchedOff = false;
    // Gathers facts over all places of the entry: any file under its enabled name, any paused
    // copy, and whether any paused copy is hidden.
    for (const Place place : placesOf(id)) {
        inPlace = inPlace || now.at(place, enabledName(id)).has_value();
        const auto copy = now.at(place, pausedName(id));
        paused = paused || copy.has_value();
        switchedOff = switchedOff || (copy && copy->hidden);
    }
    // A paused copy its own keys switch off (which Velmo never makes) leaves the choice open.
    if (!inPlace && paused && !switchedOff && (!row || !row->plistURL)) {
        return violation("no-row", id + " lies paused with nothing under its own name, and no "
                                        "row can bring it back");
    }
    return std::nullopt;
}

// A member asks the daemon directly, with nothing of the app's in between: what the daemon says
// is done is done, and a copy it keeps for good was in the way of another.
std::optional<Violation> Sequence::applyMember(const Step& step) {
    // A name with no id yields no places, so the request is ignored below.
    const std::string id = idOfFile(step.name);
    const auto places = id.empty() ? std::vector<Place>{} : placesOf(id);
    // The daemon serves the system's folders only.
    if (idOfFile(step.other) != id || step.place == Place::user ||
        std::find(places.begin(), places.end(), step.place) == places.end()) {
        // A request that renames across ids, touches the user's folder, or targets a place the
        // entry does not use changes nothing and is not judged.
        return std::nullopt;
    }
    // What the daemon was still making for the app it makes first: only the member's own move
    // is judged here.
    client_.finishLate();
    changed();
    const Snapshot before = snapshot();
    const auto reply = client_.askAsMember(machine_.path(step.place, step.name),
                                           machine_.path(step.place, step.other));
    changed();
    // Marks every entry as touched from outside at this step. resolve then skips the row checks
    // while stale_ holds, and clears it only for a rescan asked after this step.
    lastOutside_["*"] = step_;
    stale_ = true;
    taint(id);
    const Snapshot after = snapshot();
    const std::string told = "a member's move " + step.name + " -> " + step.other;
    // A "Moved" answer has to leave the source name empty and the target name filled.
    if (reply == kMoved && (after.at(step.place, step.name) || !after.at(step.place, step.other))) {
        return violation("member-told-moved",
                         told + " was answered \"Moved\", yet " +
                             (after.at(step.place, step.name) ? step.name + " is still there"
                                                              : step.other + " is not there"));
    }
    // A daemon killed part-way leaves the rest to the move asked again.
    for (const auto& [file, facts] : reply ? after.files : decltype(after.files){}) {
        const auto& [place, name] = file;
        // Only old-copy names that are new or changed since before are judged.
        if (!protocol::isOldCopyName(name) || before.at(place, name) == facts) {
            continue;
        }
        // Where the copy kept for good was, another now lies.
        for (const auto& [oldFile, oldFacts] : before.files) {
            // Looks for the file the copy was taken from: same serial, same place, another name.
            // If that name is now empty, the copy stood in the way of nothing. For example, serial
            // 5 under a.plist before, and after that only as an old copy with a.plist gone.
            if (oldFacts.serial == facts.serial && oldFile.first == place &&
                oldFile.second != name && !after.at(place, oldFile.second)) {
                return violation("old-copy-for-nothing", told + " kept " + oldFile.second + " as " +
                                                             name + " and nothing took its name");
            }
        }
    }
    // A reported move onto the enabled name of a unit has to leave that unit running if its
    // content ran before it was set aside.
    if (reply == kMoved && isUnit(id) && step.other == enabledName(id)) {
        const auto file = after.at(Place::units, id);
        if (file && ranWhenSetAside(file->serial) && !after.running.contains(id)) {
            return violation("done-but-not", told + " was answered \"Moved\", and " + id +
                                                 ", which ran before it was set aside, does "
                                                 "not run");
        }
    }
    return std::nullopt;
}

// Builds a readable dump of the current snapshot for a failing sequence. It lists files as
// place/name=serial, the running units, rows with on/off, leftover and fixed (no plistURL), the
// toast if any, and counts with the scheduler's virtual time in milliseconds.
std::string Sequence::state() const {
    const Snapshot now = snapshot();
    std::string out = "  files:";
    for (const auto& [file, facts] : now.files) {
        out += " " + placeName(file.first).substr(7) + "/" + file.second + "=" +
               std::to_string(facts.serial) + (facts.hidden ? "(hidden)" : "");
    }
    out += "\n  running:";
    for (const auto& unit : now.running) {
        out += " " + unit;
    }
    out += "\n  rows:";
    for (const auto& row : rows()) {
        out += " " + row.id + (row.isEnabled ? "(on" : "(off") +
               (row.isLeftover ? ",leftover" : "") + (row.plistURL ? "" : ",fixed") + ")";
    }
    if (const auto& toast = app_->toast()) {
        out += "\n  toast: " + toast->displayName + " serial " + std::to_string(toast->serial);
    }
    return out + "\n  sent: " + std::to_string(client_.sent().size()) +
           ", failures: " + std::to_string(failures_.size()) + ", virtual ms: " +
           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              sched_.now().time_since_epoch())
                              .count()) +
           "\n";
}

// Lists the sent requests in order and each reported failure with the step after which it was
// recorded. Change and reason are printed as their integer values.
std::string Sequence::story() const {
    std::string out = "  requests the app sent:";
    for (const auto& r : client_.sent()) {
        out += " [" + r + "]";
    }
    out += "\n  failures the app reported:";
    for (const auto& [f, step] : failures_) {
        out += " [after step " + std::to_string(step) + ": " + f.displayName + ", " +
               (f.undoing ? "undo " : "") + "change " + std::to_string(static_cast<int>(f.change)) +
               ", reason " + std::to_string(static_cast<int>(f.reason)) + ": " + f.detail + "]";
    }
    return out + "\n";
}

} // namespace velmo::startup::property
