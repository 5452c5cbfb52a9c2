#pragma once

#include "helper/ServiceConfig.h"
#include "helper/ToolRunner.h"
#include "helper/UnitStateRecord.h"
#include "protocol/HelperReply.h"

#include <optional>
#include <string>
#include <vector>

namespace velmo::helper {

// A move that passed every check made on the paths alone.
struct MovePlan {
    enum class Kind { addSuffix, removeSuffix, swapSuffix };
    Kind kind = Kind::addSuffix;
    const StartupFolderRule* folder = nullptr;
    std::string fromName; // a plain file name inside the folder
    std::string toName;
    std::string entryName; // the name without any of our suffixes (a unit's name)
};

struct MoveCheck {
    std::optional<MovePlan> plan;
    protocol::HelperReply rejection; // when there is no plan
    std::string logLine;
};

// The rules on the two paths, before the file system is touched: both inside one allowed folder
// (no subfolders), no "..", "//" or "/./", plain names, exactly one suffix added, removed or
// swapped, and an entry of the folder's kind underneath.
MoveCheck checkMove(const std::string& from, const std::string& to,
                    const std::vector<StartupFolderRule>& folders);

class SystemUnitControl;

// Pauses, re-enables or removes a startup entry by renaming it inside its folder. Never follows
// a symlink, never replaces a directory or symlink, never deletes anything; taking a suffix off
// never replaces an existing entry. Every rename is made durable before the reply. Only enabled
// units of the administrator's own are moved aside; each is stopped first, with whether it was
// running recorded, and when it comes back (or a failed move puts it back) it is started only if
// it was running.
class StartupEntryMover {
public:
    StartupEntryMover(const ServiceConfig& config, ToolRunner& runner);

    protocol::HelperReply move(const std::string& from, const std::string& to);
    // The same, with the tools run through `runner` (the request's time budget).
    protocol::HelperReply move(const std::string& from, const std::string& to, ToolRunner& runner);

private:
    std::optional<protocol::HelperReply> checkDestination(int dirFd, const MovePlan& plan);
    std::optional<protocol::HelperReply> rename(int dirFd, const MovePlan& plan);
    protocol::HelperReply moveUnitAside(int dirFd, const MovePlan& plan, SystemUnitControl& units);

    const ServiceConfig& config_;
    ToolRunner& runner_;
    UnitStateRecord states_;
};

} // namespace velmo::helper
