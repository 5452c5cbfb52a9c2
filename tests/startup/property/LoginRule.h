#pragma once

#include "tests/startup/property/Machine.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmo::startup::property {

// The entries sequences act on, by the id of their row: two desktop entries, each with copies in
// the user's and the system's folder, and two units of the administrator's.
const std::vector<std::string>& entryIds();
bool isUnit(const std::string& id);
// Where the entry's copies lie, in the order a login reads them.
std::vector<Place> placesOf(const std::string& id);
// "a.desktop" or "u.service".
std::string enabledName(const std::string& id);
std::string pausedName(const std::string& id);
// The entry a file of the folders belongs to, whatever its suffixes; empty for none.
std::string idOfFile(const std::string& name);

// The copy a login starts.
struct Starter {
    Place place = Place::user;
    int serial = 0;

    bool operator==(const Starter&) const = default;
};

// What the session would start for `id`, read from the files alone. For a desktop entry the first
// folder (the user's, then the system's) with a file under the enabled name decides: that file
// starts unless its own keys switch it off, and a paused or removed copy shadows nothing. A unit
// starts when its file lies under its own name and an enablement link names it.
std::optional<Starter> loginStarts(const Snapshot& s, const std::string& id);

// What an Enable gives back: for a desktop entry, the copy a login starts; for a unit, its file
// in place (only the administrator's enablement link makes it start with the computer, and an
// Enable never adds one).
std::optional<Starter> inPlace(const Snapshot& s, const std::string& id);

// The contents under the names a row reads, by folder: the enabled name, the paused one, and the
// older copies kept aside, under any of their names.
struct Layout {
    std::map<Place, int> enabled;
    std::map<Place, int> paused;
    std::map<Place, std::set<int>> old;
};
Layout layoutOf(const Snapshot& s, const std::string& id);

// What an Enable after a Disable, or an Undo after a Remove, left different from `before`; none
// when it gave back what was there. A paused copy that the change had to set aside as the older
// copy (to make way, as the rules keep it), or that held the entry's own content and gave way to
// it, counts as given back.
std::optional<std::string> roundTripDifference(const Layout& before, const Layout& after);

std::string placeName(Place place);

} // namespace velmo::startup::property
