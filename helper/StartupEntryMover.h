#pragma once

#include "helper/PeerInfo.h"
#include "helper/ServiceConfig.h"
#include "helper/ToolRunner.h"
#include "helper/UnitStateRecord.h"
#include "protocol/HelperReply.h"
#include "protocol/StartupMoveRules.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velmo::helper {

// The rules on the two paths live beside the wire format, so the app applies the same ones.
using protocol::checkMove;
using protocol::MoveCheck;
using protocol::MovePlan;

class SystemUnitControl;

// Pauses, re-enables or removes a startup entry by renaming it inside its folder. Never follows
// a symlink, never replaces a directory or symlink, never deletes anything; taking a suffix off
// never replaces an existing entry, and no content is ever written over: a paused or removed copy
// under the destination name is replaced only when it holds the same content (or its content is
// kept aside already), else it is first kept under an older-copy name of its own that the mover
// picks (NAME.velmo-old, NAME.velmo-old.2 ..., never replacing; with every one taken, the move is
// refused, naming what to clean up). Every rename is made durable before the reply. Only enabled
// units of the administrator's own are moved aside, and only once systemd has said whether each is
// running and has stopped it: where systemd does not answer, nothing is renamed. Whether it was
// running is recorded for the file set aside before it is stopped (a unit whose state cannot be
// recorded is not moved), and when that file comes back (or a failed move puts the unit back) the
// unit is started only if it was running, and, coming back, only if the administrator has not
// disabled it since. A file set aside that moves to another name set aside (a swap of suffixes, a
// stale paused copy removed with the entry beside it, or that removal's undo) takes its record
// along, and needs no systemctl. A move asked again after the daemon died part-way finishes what
// was cut short from that record, and only what the record marks as begun: a record beside a file
// put back by hand is stale, and starts nothing. A pause takes over the record of another change of
// its file cut short with the file in place, and an Enable whose file never left calls off the
// pause cut short before its rename: either way the unit that ran runs again. An Enable that
// systemd does not follow puts the file back where it was, with its record, so it can be asked
// again, unless the unit runs all the same; one the next daemon finishes for no caller keeps its
// file in place, marked, as every row read since shows it. A move between two names of one file is
// refused. Every change is logged with the caller who asked.
class StartupEntryMover {
public:
    // Called once, when a move has passed every check and is about to change something (record,
    // stop or rename): nullopt lets it go on, a reply ends it there with that reply. A move that
    // changes nothing (a source already gone, a refusal) never calls it.
    using Turn = std::function<std::optional<protocol::HelperReply>()>;

    StartupEntryMover(const ServiceConfig& config, ToolRunner& runner);

    protocol::HelperReply move(const std::string& from, const std::string& to,
                               const PeerCredentials& caller = {});
    // A move whose paths already passed checkMove (against the config's folders), with the tools
    // run through `runner` (the request's time budget), for `caller`.
    protocol::HelperReply move(const MovePlan& plan, ToolRunner& runner, const Turn& turn,
                               const PeerCredentials& caller);

    // Enables whose daemon died after their file was back under its own name and before the
    // unit's start was asked: each record marks one as begun, its file lies in place and nothing
    // lies under the name it came from. Nothing asks them again (the app reads such an entry as
    // enabled), so the next daemon finishes them.
    std::vector<MovePlan> enablesCutShort() const;
    // Finishes one of them, as move() would when asked again, for no caller: where systemd does
    // not follow, the file stays in place with its mark rather than going back aside. Nobody is
    // told of this try, and every row read since shows the entry enabled (a login starts it, as
    // the user last asked); the Enable asked again, or the next daemon, finishes it.
    protocol::HelperReply finishCutShort(const MovePlan& plan, ToolRunner& runner, const Turn& turn,
                                         const PeerCredentials& caller);

private:
    using CopyInTheWay = protocol::CopyInTheWay;

    // A move that renames a file set aside to another name set aside: its record goes along.
    static bool carriesRecord(MovePlan::Kind kind);

    std::optional<protocol::HelperReply> checkDestination(int dirFd, const MovePlan& plan,
                                                          const struct stat& source,
                                                          CopyInTheWay& copy);
    // Only with a copy to set aside (setOlderAside) do these touch anything.
    std::optional<protocol::HelperReply> keepOlderCopy(int dirFd, const MovePlan& plan,
                                                       CopyInTheWay copy,
                                                       const PeerCredentials& caller);
    void putOlderCopyBack(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                          const PeerCredentials& caller);
    std::optional<protocol::HelperReply> rename(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                                const PeerCredentials& caller);
    // Drops the record of `name`, saying so when there was one.
    void dropRecord(const std::string& name, const PeerCredentials& caller);
    protocol::HelperReply moveEntry(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                    SystemUnitControl& units, const PeerCredentials& caller);
    protocol::HelperReply moveUnitAside(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                        SystemUnitControl& units, const PeerCredentials& caller);
    // Another change of a unit's file cut short, whose record a pause takes over.
    struct CutShort {
        std::string name;
        UnitStateRecord::State state;
    };
    std::optional<CutShort>
    changeCutShort(int dirFd, const MovePlan& plan,
                   const std::optional<UnitStateRecord::State>& found) const;
    void dropRecordsOfLinksBack(int dirFd, const MovePlan& plan, const PeerCredentials& caller);
    void dropRecordsOfFilesGone(int dirFd, const MovePlan& plan, const PeerCredentials& caller);
    std::optional<protocol::HelperReply> stopForPause(int dirFd, const MovePlan& plan,
                                                      CopyInTheWay copy, SystemUnitControl& units,
                                                      const PeerCredentials& caller,
                                                      bool& wasActive);
    protocol::HelperReply finishPause(const MovePlan& plan, SystemUnitControl& units,
                                      const PeerCredentials& caller, bool wasActive);
    protocol::HelperReply afterRename(const MovePlan& plan, const PeerCredentials& caller);
    void keepCutShortRecord(const MovePlan& plan, UnitStateRecord::State record,
                            const PeerCredentials& caller);
    protocol::HelperReply bringUnitBack(int dirFd, const MovePlan& plan, SystemUnitControl& units,
                                        const PeerCredentials& caller);
    protocol::HelperReply seeEnableThrough(int dirFd, const MovePlan& plan,
                                           SystemUnitControl& units, const PeerCredentials& caller,
                                           std::optional<UnitStateRecord::State> record);
    protocol::HelperReply undoEnable(int dirFd, const MovePlan& plan, SystemUnitControl& units,
                                     const PeerCredentials& caller,
                                     std::optional<UnitStateRecord::State> record,
                                     const std::string& why, bool reloaded);
    protocol::HelperReply leaveEnableMarked(const MovePlan& plan, const PeerCredentials& caller,
                                            const std::string& why);
    protocol::HelperReply finishInterrupted(int dirFd, const MovePlan& plan,
                                            SystemUnitControl& units, const Turn& turn,
                                            const PeerCredentials& caller);
    protocol::HelperReply finishEnable(int dirFd, const MovePlan& plan, SystemUnitControl& units,
                                       const Turn& turn, const PeerCredentials& caller);
    protocol::HelperReply callOffPause(int dirFd, const MovePlan& plan, SystemUnitControl& units,
                                       const PeerCredentials& caller,
                                       UnitStateRecord::State record);

    const ServiceConfig& config_;
    ToolRunner& runner_;
    UnitStateRecord states_;
    // Within finishCutShort: an Enable systemd does not follow keeps its file in place.
    bool unattended_ = false;
    // The name keepOlderCopy kept the move's older copy under, for putOlderCopyBack.
    std::string olderKeptAs_;
};

} // namespace velmo::helper
