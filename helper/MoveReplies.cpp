#include "helper/MoveReplies.h"

#include "helper/ChangeLog.h"
#include "protocol/Constants.h"
#include "runtime/Log.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace velmo::helper {

using protocol::HelperReply;
using protocol::kCodeRejected;
using runtime::Log;
using runtime::logcat::helper;

HelperReply sourceGone() {
    Log::info(helper, "moveLaunchAgentPlist: source missing, treating as no-op");
    return {0, std::string(protocol::kMoveSourceGoneReply)};
}

HelperReply moveFailed(const std::string& reason) {
    Log::error(helper, "moveLaunchAgentPlist failed: " + reason);
    return {kCodeRejected, "Move failed: " + reason};
}

HelperReply changeFailed(const PeerCredentials& caller, const protocol::MovePlan& plan,
                         const std::string& reason) {
    logChangeError(caller, "moveLaunchAgentPlist failed: " + plan.fromName + ": " + reason);
    return {kCodeRejected, "Move failed: " + reason};
}

HelperReply moved(const PeerCredentials& caller, const protocol::MovePlan& plan) {
    logChange(caller, "moveLaunchAgentPlist ok: " + plan.fromName + " -> " + plan.toName + " in " +
                          plan.folder->path);
    return {0, std::string(protocol::kMoveMadeReply)};
}

void syncFolder(int dirFd) {
    if (::fsync(dirFd) != 0) {
        Log::error(helper, std::string("moveLaunchAgentPlist: fsync of the folder failed: ") +
                               std::strerror(errno));
    }
}

} // namespace velmo::helper
