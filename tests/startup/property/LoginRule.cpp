/*
 * Names the four entries the sequences use and reads a Snapshot of the folders for them. Ids map
 * to enabled and paused names, and a file's name maps back to its id. loginStarts and inPlace tell
 * what a login starts and what an Enable gives back. layoutOf gathers the serials under an entry's
 * names, and roundTripDifference compares two Layouts folder by folder. It returns a sentence on
 * the first name whose content changed, or none.
 */
#include "tests/startup/property/LoginRule.h"

#include "protocol/Constants.h"
#include "protocol/OlderCopies.h"

namespace velmo::startup::property {
namespace {

const std::string kPaused(protocol::kDisabledSuffix);

// The serial of the file under that name, none when it is absent.
std::optional<int> serialAt(const Snapshot& s, Place place, const std::string& name) {
    const auto facts = s.at(place, name);
    return facts ? std::optional(facts->serial) : std::nullopt;
}

// "nothing" when the folder has no file under that name, else "content 4" for serial 4.
std::string describe(const std::map<Place, int>& names, Place place) {
    const auto it = names.find(place);
    return it == names.end() ? "nothing" : "content " + std::to_string(it->second);
}

} // namespace

const std::vector<std::string>& entryIds() {
    // Built once; its order is the order idOfFile tries ids.
    static const std::vector<std::string> ids{"a", "b", "u.service", "w.service"};
    return ids;
}

bool isUnit(const std::string& id) {
    return id.ends_with(".service");
}

std::vector<Place> placesOf(const std::string& id) {
    if (isUnit(id)) {
        return {Place::units};
    }
    // The user's folder comes before the system's, and loginStarts stops at the first folder with
    // the enabled name.
    return {Place::user, Place::xdg};
}

std::string enabledName(const std::string& id) {
    return isUnit(id) ? id : id + ".desktop";
}

std::string pausedName(const std::string& id) {
    return enabledName(id) + kPaused;
}

std::string idOfFile(const std::string& name) {
    for (const auto& id : entryIds()) {
        const std::string base = enabledName(id);
        // A prefix must be followed by a dot: "a.desktop.x" belongs to a, "a.desktopx" to none.
        // The index stays in range because a name unequal to base that starts with it is longer.
        if (name == base || (name.starts_with(base) && name[base.size()] == '.')) {
            return id;
        }
    }
    return {};
}

std::optional<Starter> loginStarts(const Snapshot& s, const std::string& id) {
    const std::string name = enabledName(id);
    if (isUnit(id)) {
        const auto file = s.at(Place::units, name);
        // A unit needs both its file in place and its id among the snapshot's links.
        if (!file || !s.linked.contains(id)) {
            return std::nullopt;
        }
        return Starter{Place::units, file->serial};
    }
    for (const Place place : placesOf(id)) {
        if (const auto file = s.at(place, name)) {
            // A hidden file under the enabled name still shadows the system's copy: the search
            // ends there with none.
            if (file->hidden) {
                return std::nullopt;
            }
            return Starter{place, file->serial};
        }
    }
    return std::nullopt;
}

std::optional<Starter> inPlace(const Snapshot& s, const std::string& id) {
    if (!isUnit(id)) {
        return loginStarts(s, id);
    }
    const auto file = s.at(Place::units, enabledName(id));
    // For a unit only the file matters, not the link.
    return file ? std::optional(Starter{Place::units, file->serial}) : std::nullopt;
}

Layout layoutOf(const Snapshot& s, const std::string& id) {
    Layout out;
    const std::string base = enabledName(id);
    for (const Place place : placesOf(id)) {
        if (const auto serial = serialAt(s, place, base)) {
            out.enabled[place] = *serial;
        }
        if (const auto serial = serialAt(s, place, base + kPaused)) {
            out.paused[place] = *serial;
        }
    }
    for (const auto& [file, facts] : s.files) {
        // Older copies under any older copy name, grouped by the folder they lie in.
        if (protocol::entryOfOldCopy(file.second) == base) {
            out.old[file.first].insert(facts.serial);
        }
    }
    return out;
}

std::optional<std::string> roundTripDifference(const Layout& before, const Layout& after) {
    for (const Place place : {Place::user, Place::xdg, Place::units}) {
        // The enabled name must be absent on both sides or hold the same serial.
        if (before.enabled.contains(place) != after.enabled.contains(place) ||
            (before.enabled.contains(place) &&
             before.enabled.at(place) != after.enabled.at(place))) {
            return "the enabled name in " + placeName(place) + " held " +
                   describe(before.enabled, place) + " before and " +
                   describe(after.enabled, place) + " after";
        }
        const auto was = before.paused.find(place);
        const auto is = after.paused.find(place);
        // Same when both lack a paused file or both hold equal serials; the iterators are
        // dereferenced only when both exist.
        const bool same = (was == before.paused.end()) == (is == after.paused.end()) &&
                          (is == after.paused.end() || was->second == is->second);
        // The paused content is gone but lies among that folder's older copies: paused 5 before,
        // no paused file after, older copies {5} after.
        const bool keptOld = was != before.paused.end() && is == after.paused.end() &&
                             after.old.contains(place) && after.old.at(place).contains(was->second);
        // A paused copy of the very content of the entry gives way to it, as the rules allow.
        const bool merged = was != before.paused.end() && is == after.paused.end() &&
                            after.enabled.contains(place) && after.enabled.at(place) == was->second;
        if (!same && !keptOld && !merged) {
            return "the paused name in " + placeName(place) + " held " +
                   describe(before.paused, place) + " before and " + describe(after.paused, place) +
                   " after";
        }
    }
    return std::nullopt;
}

std::string placeName(Place place) {
    switch (place) {
    case Place::user:
        return "Place::user";
    case Place::xdg:
        return "Place::xdg";
    case Place::units:
        return "Place::units";
    }
    // Unreached for the three places; keeps every path returning a value.
    return {};
}

} // namespace velmo::startup::property
