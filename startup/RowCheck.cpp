#include "startup/RowCheck.h"

#include "startup/AppResolver.h"
#include "startup/BookmarkResolver.h"
#include "startup/FolderScan.h"
#include "startup/RawCandidate.h"

namespace velmo::startup {

namespace {

// The scan's own steps, so a row reads here exactly as a scan would build it now.
CollectedCandidates collectNow(const StartupSources& sources) {
    const auto store = BTMFileParser::parse(sources.storePath, PathBookmarkResolver{});
    return collectCandidates(scanStartupFolders(sources), candidatesFromStore(store));
}

// Whether the session reads the row's entry now from the row's file, as `holds` has it.
template <typename Holds>
bool entryReadsFromRow(const StartupItem& row, const StartupSources& sources, Holds holds) {
    if (!row.plistURL) {
        return true; // nothing in a folder to compare
    }
    for (const auto& c : collectNow(sources).merged) {
        if (itemIdentifier(c) == row.id) {
            return c.plistURL == row.plistURL && holds(c);
        }
    }
    return false;
}

} // namespace

bool rowStillHolds(const StartupItem& row, const StartupSources& sources) {
    if (!row.entryFile) {
        return true; // nothing in a folder to compare
    }
    const auto collected = collectNow(sources);
    // The row is known by the file it read: once another file reads first for its entry, or
    // none is left, the row is gone from what a login starts.
    for (const auto& c : collected.merged) {
        if (c.entryFile != row.entryFile) {
            continue;
        }
        return c.plistURL == row.plistURL && c.isEnabled == row.isEnabled &&
               (c.switchedOffByKeys && c.plistURL.has_value()) == row.switchedOffByKeys;
    }
    return false;
}

bool entryStillReadsFrom(const StartupItem& row, const StartupSources& sources) {
    return entryReadsFromRow(row, sources, [](const auto&) { return true; });
}

bool entryWouldStartFrom(const StartupItem& row, const StartupSources& sources) {
    return entryReadsFromRow(row, sources, [](const auto& c) { return !c.switchedOffByKeys; });
}

bool entryStillPausedAt(const StartupItem& row, const StartupSources& sources) {
    return entryReadsFromRow(row, sources, [](const auto& c) { return !c.isEnabled; });
}

} // namespace velmo::startup
