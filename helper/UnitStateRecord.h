#pragma once

#include "helper/FileIdentity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velmo::helper {

// Whether a system unit was running when it was set aside, kept root-only in the daemon's state
// folder (systemd's StateDirectory=), so that bringing it back starts only what had been running.
// Each record belongs to the file set aside ("x.service.velmo-disabled"), not to the unit's name:
// a unit of the same name may be set aside again under the other suffix meanwhile, and its state
// must not stand in for this one's. It names that file by its identity, and says nothing of any
// other file: one deleted and written anew under the same name, even enabled, was never paused.
// A record that is missing, unreadable, not root's own or writable by others says "was not
// running": a wrong "start" would run a unit the administrator left stopped.
//
// A record lives across the whole change it serves: written before the unit is stopped, marked
// as pausing until the file is aside, then as reloading until systemd has been asked to reload (a
// file found back under its own name beside that mark was put back by hand), marked as enabling
// before the file is brought back, and dropped only once the start of the file brought back has
// been asked. A crash at any step leaves it for the move asked again, or the next daemon, to
// finish from; only a mark says that a change began, so a record beside a file put back by hand
// finishes nothing. It keeps the uid of the member whose change it serves, so that the next daemon
// finishing that change says for whom.
class UnitStateRecord {
public:
    struct State {
        bool wasActive = false;
        // Written before the stop of a pause, until its file is aside: that file may still be in
        // place.
        bool pausing = false;
        // Written before the rename of an Enable (or of a removal's undo) that has not yet been
        // seen through: its file may already be back under its own name.
        bool enabling = false;
        // Written once the file of a pause is aside, until systemd has been asked to reload: a
        // file back under its own name beside it was put back by other means, not left by a
        // pause cut short.
        bool reloading = false;
        // The unit's file the record was written for. Records of earlier versions do not say.
        std::optional<FileIdentity> file = std::nullopt;
        // The member whose change the record serves. Records of earlier versions do not say.
        std::optional<uid_t> askedBy = std::nullopt;
        // A pause before its rename, or an Enable after its own: either way the unit's file lies
        // under its own name and the record, not any file set aside, is its.
        bool cutShortInPlace() const { return pausing || enabling; }
        bool operator==(const State&) const = default;
    };

    // `folder` must exist (systemd creates it); records are never made elsewhere.
    explicit UnitStateRecord(std::string folder);

    // Written whole or not at all (a new file renamed over the old one, which a failure leaves
    // as it was), and durable before it returns: the record outlives a power loss at the next
    // step. True once the record says `state`.
    bool save(const std::string& asideName, const State& state) const;
    // The record, when there is one to believe.
    std::optional<State> read(const std::string& asideName) const;
    // Whether a record file lies under that name, believable or not.
    bool has(const std::string& asideName) const;
    // Durable before it returns; whether there was one to drop. Needs no room on the disk.
    bool forget(const std::string& asideName) const;
    // The names set aside that have a record file, in no set order.
    std::vector<std::string> names() const;
    // The record follows its file to another suffix; one the destination had goes, as its file
    // was replaced. Durable before it returns; needs no room on the disk.
    bool move(const std::string& fromName, const std::string& toName) const;
    // Marks the record as written now, as it is, needing no room on the disk; whether it could.
    bool touch(const std::string& asideName) const;
    // The two records trade names, at once. Durable before it returns; needs no room on the disk.
    bool exchange(const std::string& oneName, const std::string& otherName) const;

    // Whether `state`, the record of `asideName`, was written for `file`. A record of an earlier
    // version names no file: it is believed of a file born before it was last written (where the
    // filesystem keeps birth times; where it does not, as that version believed it), never of one
    // written since, which cannot be the file it speaks of.
    bool describes(const std::string& asideName, const State& state,
                   const FileIdentity& file) const;
    // When the record was last written, in nanoseconds since the epoch.
    std::optional<std::int64_t> writtenAt(const std::string& asideName) const;

private:
    std::string folder_;
};

} // namespace velmo::helper
