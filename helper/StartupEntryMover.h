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
// disabled it since. A move is answered done only once the record says what was done: one whose
// record cannot follow it puts the file, and the unit, back as they were, and says so. A file set
// aside that moves to another name set aside (a swap of suffixes, a stale paused copy removed with
// the entry beside it, or that removal's undo) takes its record along, and needs no systemctl. A
// move asked again after the daemon died part-way finishes what was cut short from that record,
// and only what the record marks as begun, for the very file it was written for: a record beside a
// file put back by hand is stale, and starts nothing, as does one whose file has gone or been
// written anew. A pause takes over the record of another change of its file cut short with the
// file in place, and an Enable whose file never left calls off the pause cut short before its
// rename: either way the unit that ran runs again. An Enable that systemd does not follow puts the
// file back where it was, with its record, so it can be asked again, unless the unit runs all the
// same; one the next daemon finishes for no caller keeps its file in place, marked, as every row
// read since shows it. A move between two names of one file is refused. Every change is logged,
// with the caller who asked, before it is made, and again once it is.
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

    // A change whose daemon died part-way, which nothing will ask again: an Enable whose file is
    // back under its own name before the unit's start was asked (the app reads such an entry as
    // enabled), or a pause whose daemon died after its record was written, with the app gone
    // before it could ask again (a pause cut short before its rename leaves the entry enabled to
    // the eye, one cut short after it leaves systemd unreloaded). The next daemon finishes them.
    struct CutShort {
        MovePlan plan;
        // Who asked it, where the record says.
        std::optional<uid_t> askedBy;
    };
    std::vector<CutShort> changesCutShort() const;
    // Finishes one of them for no caller, on behalf of `caller`, the member who asked it. An
    // Enable is finished as move() would when asked again, except that where systemd does not
    // follow, the file stays in place with its mark rather than going back aside: nobody is told
    // of this try, and every row read since shows the entry enabled (a login starts it, as the
    // user last asked). A pause is finished only while its unit stays stopped and its file is as
    // the pause left it, and starts nothing; one whose unit runs again is called off.
    protocol::HelperReply finishCutShort(const MovePlan& plan, ToolRunner& runner, const Turn& turn,
                                         const PeerCredentials& caller);
    // Drops, with a line each, the records whose file lies under none of its entry's names: one
    // deleted by hand, whose name a file written anew may take, says nothing of that file.
    void dropRecordsWithoutFile(const PeerCredentials& caller);

private:
    using CopyInTheWay = protocol::CopyInTheWay;
    using State = UnitStateRecord::State;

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
    // Renames `to` back to `from` after a move that cannot stand; whether it went back.
    bool renameBack(int dirFd, const MovePlan& plan, const PeerCredentials& caller);

    // The record's changes, each logged for `caller` before it is made and once it is.
    bool saveRecord(const std::string& name, const State& state, const PeerCredentials& caller);
    // Drops the record of `name`, when there is one.
    void dropRecord(const std::string& name, const PeerCredentials& caller);
    bool moveRecord(const std::string& from, const std::string& to, const PeerCredentials& caller);
    bool exchangeRecords(const std::string& one, const std::string& other,
                         const PeerCredentials& caller);
    // Puts `state` back under `name` after a step that failed; a record that cannot say it goes,
    // rather than say what is no longer so, and the line says what was lost with it.
    void restoreRecord(const std::string& name, const State& state, const PeerCredentials& caller);
    // Drops it where nothing true can be written, saying so when it was the only note that the
    // unit ran.
    void dropRecordOfRunning(const std::string& name, bool wasActive,
                             const PeerCredentials& caller);
    // The record of `name` when it was written for the file under `fileName`; one written for
    // another file (gone, or written anew since) says nothing of this one, and is dropped.
    std::optional<State> recordOf(int dirFd, const std::string& name, const std::string& fileName,
                                  const PeerCredentials& caller);
    // Whether `state`, the record of `name`, was written for the file under `fileName`.
    bool describes(int dirFd, const std::string& name, const State& state,
                   const std::string& fileName) const;

    protocol::HelperReply moveEntry(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                    SystemUnitControl& units, const PeerCredentials& caller);
    // Before a move that carries its record: what becomes of the record under the destination
    // name. True when it is already the moving file's own.
    bool clearRecordAhead(int dirFd, const MovePlan& plan, const PeerCredentials& caller);
    // Whether the record under the destination name marks a change of the unit's file in place
    // cut short, which goes aside rather than be replaced.
    bool displacedAt(int dirFd, const MovePlan& plan) const;
    protocol::HelperReply moveUnitAside(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                        SystemUnitControl& units, const PeerCredentials& caller);
    // Another change of a unit's file cut short, whose record a pause takes over.
    struct OtherChange {
        std::string name;
        State state;
    };
    std::optional<OtherChange> changeCutShort(int dirFd, const MovePlan& plan,
                                              const std::optional<State>& found,
                                              const PeerCredentials& caller);
    std::optional<protocol::HelperReply> beginPause(int dirFd, const MovePlan& plan,
                                                    SystemUnitControl& units,
                                                    const PeerCredentials& caller,
                                                    const std::optional<OtherChange>& taken,
                                                    bool& wasActive);
    void dropRecordsOfLinksBack(int dirFd, const MovePlan& plan, const PeerCredentials& caller);
    void dropRecordsOfFilesGone(int dirFd, const MovePlan& plan, const PeerCredentials& caller);
    // The records under the entry's other names set aside that mark a change of the file under
    // its own name cut short: once this pause has stopped the unit, its record says all they did.
    void dropRecordsTakenOver(int dirFd, const MovePlan& plan, const PeerCredentials& caller);
    std::optional<protocol::HelperReply> stopForPause(int dirFd, const MovePlan& plan,
                                                      CopyInTheWay copy, SystemUnitControl& units,
                                                      const PeerCredentials& caller,
                                                      const FileIdentity& file, bool& wasActive);
    // A pause that did not happen: the unit runs again if it ran, and the record goes.
    void putUnitBack(const MovePlan& plan, SystemUnitControl& units, const PeerCredentials& caller,
                     const State& record);
    // A pause whose record cannot say that its file is aside: the file and the unit go back.
    protocol::HelperReply takePauseBack(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                        SystemUnitControl& units, const PeerCredentials& caller,
                                        const State& record);
    protocol::HelperReply finishPause(const MovePlan& plan, SystemUnitControl& units,
                                      const PeerCredentials& caller, State record);
    protocol::HelperReply afterRename(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                      bool ownAhead, const PeerCredentials& caller);
    void keepCutShortRecord(int dirFd, const MovePlan& plan, const PeerCredentials& caller);
    // Starts a unit brought back that ran before it was set aside, unless the administrator
    // disabled it since. Why it could not, or nullopt.
    static std::optional<std::string> startIfItRan(int dirFd, const MovePlan& plan,
                                                   SystemUnitControl& units,
                                                   const PeerCredentials& caller, bool wasActive);
    protocol::HelperReply bringUnitBack(int dirFd, const MovePlan& plan, SystemUnitControl& units,
                                        const PeerCredentials& caller);
    protocol::HelperReply seeEnableThrough(int dirFd, const MovePlan& plan,
                                           SystemUnitControl& units, const PeerCredentials& caller,
                                           std::optional<State> record);
    protocol::HelperReply undoEnable(int dirFd, const MovePlan& plan, SystemUnitControl& units,
                                     const PeerCredentials& caller, std::optional<State> record,
                                     const std::string& why, bool reloaded);
    protocol::HelperReply leaveEnableMarked(const MovePlan& plan, const PeerCredentials& caller,
                                            const std::string& why);
    protocol::HelperReply finishInterrupted(int dirFd, const MovePlan& plan,
                                            SystemUnitControl& units, const Turn& turn,
                                            const PeerCredentials& caller);
    protocol::HelperReply finishEnable(int dirFd, const MovePlan& plan, SystemUnitControl& units,
                                       const Turn& turn, const PeerCredentials& caller);
    protocol::HelperReply callOffPause(int dirFd, const MovePlan& plan, SystemUnitControl& units,
                                       const PeerCredentials& caller, const State& record);
    // The file of a pause cut short before its rename is in place: finished for no caller.
    protocol::HelperReply finishPauseInPlace(int dirFd, const MovePlan& plan,
                                             SystemUnitControl& units, const Turn& turn,
                                             const PeerCredentials& caller);
    protocol::HelperReply callOffPauseInPlace(int dirFd, const MovePlan& plan,
                                              SystemUnitControl& units,
                                              const PeerCredentials& caller, const State& record,
                                              const protocol::HelperReply& refusal);
    protocol::HelperReply leavePauseForTheNext(int dirFd, const MovePlan& plan,
                                               const PeerCredentials& caller, const State& record);
    protocol::HelperReply setAsideInPlace(int dirFd, const MovePlan& plan, SystemUnitControl& units,
                                          const PeerCredentials& caller, const State& record,
                                          const FileIdentity& file);

    const ServiceConfig& config_;
    ToolRunner& runner_;
    UnitStateRecord states_;
    // Within finishCutShort: an Enable systemd does not follow keeps its file in place.
    bool unattended_ = false;
    // The name keepOlderCopy kept the move's older copy under, for putOlderCopyBack.
    std::string olderKeptAs_;
};

} // namespace velmo::helper
