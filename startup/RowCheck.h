#pragma once

#include "startup/StartupItem.h"
#include "startup/StartupSources.h"

namespace velmo::startup {

// Whether the disk still shows `row` as the scan that built it did: the file it read is still
// the one the session reads for its entry, moved by the same file under its enabled name,
// starting or not as the row read.
// When it does not (a package update or another tool changed the files behind the row since),
// an action on the row would act on something the user did not see, and could report done while
// the entry a login starts is untouched. Reads every startup folder and the background-task
// store: worker only.
bool rowStillHolds(const StartupItem& row, const StartupSources& sources);

// Whether the session still reads the row's entry from the row's file (under its enabled or its
// paused name), whether or not it starts. For a change asked while another of the app's was on
// its way, which leaves the disk other than the row was read: another file that a login now reads
// first for the entry (the user's own copy put there meanwhile) is not what the user acted on.
bool entryStillReadsFrom(const StartupItem& row, const StartupSources& sources);

// Whether the session still reads the row's entry from the row's file, and would start it from
// there once it is under its enabled name: not when its own keys switch it off (rewritten in place
// since it was paused, say). For the Undo of a pause, which gives back what a login starts, and
// must not report that done while a login would start nothing.
bool entryWouldStartFrom(const StartupItem& row, const StartupSources& sources);

// Whether the session still reads the row's entry from the row's file, under its paused name. For
// a pause that calls off the Enable before it and so moves nothing itself: it stops what a login
// starts only while the disk is as the change before that Enable left it (the file may have come
// back under its enabled name meanwhile, by another member's move or a package's new copy).
bool entryStillPausedAt(const StartupItem& row, const StartupSources& sources);

} // namespace velmo::startup
