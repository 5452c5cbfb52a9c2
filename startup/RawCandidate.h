#pragma once

#include "startup/StartupItem.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::startup {

// One startup program as a folder or the background-task store shows it, before its app is
// looked for.
struct RawCandidate {
    // The entry's id: a desktop entry's desktop-file id, a unit's name without ".service", a
    // launchd label, or a stored app's bundle identifier.
    std::string identifier;
    std::optional<std::string> displayNameHint; // the entry's own name, when it gives one
    std::optional<std::string> programPath;
    // The entry's file under its enabled name; absent when the system or the desktop manages it.
    std::optional<std::string> plistURL;
    bool plistIsUserWritable = false; // changed by the app, not through the helper
    bool registersAtLogin = false;
    bool isEnabled = true;
    StartupItem::Source source = StartupItem::Source::autoInstalled;
    // A system unit's file name ("x.service"): its processes are its control group's.
    std::optional<std::string> unitName;
    // Part of the desktop session itself: hidden and counted with the system's own.
    bool desktopComponent = false;
    // A desktop entry of the user's own switched off by its own keys; `plistURL` is its file.
    bool switchedOffByKeys = false;
    // The file as it lies in its folder (under its paused name while paused), also when the
    // system or the desktop manages it; absent for the store's apps.
    std::optional<std::string> entryFile;
    // The executables its processes run (a desktop entry's Exec and TryExec programs, found).
    std::vector<std::string> executables;

    bool operator==(const RawCandidate&) const = default;
};

// The id of the item a candidate becomes: a unit's file name ("x.service"), else its identifier.
std::string itemIdentifier(const RawCandidate& candidate);

// The first candidate's identifier; its hint, program, file and unit where it has them, else the
// second's (a file with what is known of it); registering at login, being changed by the app and
// coming from the user's folder when either does; enabled only when both are. A paused copy
// beside its own file under the enabled name (a reinstall put the entry back) is left out: that
// file alone says what starts at login, and it is the one the actions move. (Desktop entries come
// from the folder scan one per id already, as the session reads them.)
RawCandidate mergeCandidates(const std::optional<RawCandidate>& existing, RawCandidate next);

// The system's own and Velmo's own identifiers, compared in lower case.
bool isHiddenIdentifier(std::string_view identifier);

// Candidates merged by identifier (case-sensitive) within their kind, with the number dropped as
// the system's own or the desktop's. System units are a kind of their own: a unit and a desktop
// entry or stored app of one name are two programs. Order of the merged list: units last, each
// kind by identifier.
struct CollectedCandidates {
    std::vector<RawCandidate> merged;
    int hiddenCount = 0;
};
CollectedCandidates collectCandidates(const std::vector<RawCandidate>& fromFolders,
                                      const std::vector<RawCandidate>& fromStore);

} // namespace velmo::startup
