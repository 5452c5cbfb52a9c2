#pragma once

#include "startup/RawCandidate.h"
#include "startup/StartupSources.h"

#include <vector>

namespace velmo::startup {

// The candidates of every folder of `sources`: units and launchd lists folder by folder in their
// order and by name, then desktop entries by id, one candidate wherever its files lie. Hidden
// names, entries of another kind, removed entries, older copies kept aside (NAME.velmo-old,
// NAME.velmo-old.2 ...), files that do not parse and desktop entries not run in this session's
// desktop give none; symbolic links and anything but regular files give none in the helper's
// folders.
//
// A desktop entry reads as the session treats it: the first file under the enabled name, the
// user's folder first, is the one the session reads; a paused copy shadows nothing. Its candidate
// is the copy the actions move: that file, or while it does not start, a paused copy in a folder
// before it (which would shadow it once back), or with no such file the paused copy paused last.
//
// An entry keeps its file (`plistURL`) only when the app or the helper would change it:
// - a desktop entry switched off by its own keys, or one whose file under the enabled name
//   shadows another's (the user's shadowing a system entry), is the desktop's to manage; one
//   switched off in the user's own folder, shadowing nothing, keeps its file to be moved aside
//   whole;
// - in a helper folder, a name the daemon would refuse, and a unit it would not move aside (an
//   empty file, one overriding a packaged unit, one not enabled), are the system's to manage.
std::vector<RawCandidate> scanStartupFolders(const StartupSources& sources);

// One folder's candidates, before the shadowing rule of the whole scan.
std::vector<RawCandidate> scanStartupFolder(const StartupFolder& folder,
                                            const StartupSources& sources);

// `program` found on the search path when it is a bare name; as given otherwise, or when not
// found.
std::string programOnPath(const std::string& program, const std::vector<std::string>& searchPath);

} // namespace velmo::startup
