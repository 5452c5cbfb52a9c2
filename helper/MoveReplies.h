#pragma once

#include "helper/PeerInfo.h"
#include "protocol/HelperReply.h"
#include "protocol/StartupMoveRules.h"

#include <string>

namespace velmo::helper {

// The replies of a move of a startup entry, each logged as it is given.

// The source is not there: an earlier request moved it, or someone else did.
protocol::HelperReply sourceGone();
// Refused before anything changed.
protocol::HelperReply moveFailed(const std::string& reason);
// A move that had begun to change something (a copy kept aside, a record written, a unit
// stopped, a file renamed) when it failed; logged as a change of the caller's.
protocol::HelperReply changeFailed(const PeerCredentials& caller, const protocol::MovePlan& plan,
                                   const std::string& reason);
// Done; logged as a change of the caller's.
protocol::HelperReply moved(const PeerCredentials& caller, const protocol::MovePlan& plan);

// Makes the renames in the folder `dirFd` reach the disk; a failure is logged.
void syncFolder(int dirFd);

} // namespace velmo::helper
