#pragma once

#include "helper/ServiceConfig.h"
#include "helper/ToolRunner.h"
#include "helper/UnitStateRecord.h"
#include "protocol/HelperReply.h"
#include "protocol/StartupMoveRules.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo::helper {

// The rules on the two paths live beside the wire format, so the app applies the same ones.
using protocol::checkMove;
using protocol::MoveCheck;
using protocol::MovePlan;

class SystemUnitControl;

// Pauses, re-enables or removes a startup entry by renaming it inside its folder. Never follows
// a symlink, never replaces a directory or symlink, never deletes anything; taking a suffix off
// never replaces an existing entry. Every rename is made durable before the reply. Only enabled
// units of the administrator's own are moved aside; each is stopped first, with whether it was
// running recorded (a unit whose state cannot be recorded is not moved), and when it comes back
// (or a failed move puts it back) it is started only if it was running.
class StartupEntryMover {
public:
    // Called once, when a move has passed every check and is about to change something (record,
    // stop or rename): nullopt lets it go on, a reply ends it there with that reply. A move that
    // changes nothing (a source already gone, a refusal) never calls it.
    using Turn = std::function<std::optional<protocol::HelperReply>()>;

    StartupEntryMover(const ServiceConfig& config, ToolRunner& runner);

    protocol::HelperReply move(const std::string& from, const std::string& to);
    // A move whose paths already passed checkMove (against the config's folders), with the tools
    // run through `runner` (the request's time budget).
    protocol::HelperReply move(const MovePlan& plan, ToolRunner& runner, const Turn& turn = {});

private:
    std::optional<protocol::HelperReply> checkDestination(int dirFd, const MovePlan& plan);
    std::optional<protocol::HelperReply> rename(int dirFd, const MovePlan& plan);
    protocol::HelperReply moveUnitAside(int dirFd, const MovePlan& plan, SystemUnitControl& units);

    const ServiceConfig& config_;
    ToolRunner& runner_;
    UnitStateRecord states_;
};

} // namespace velmo::helper
