#include "startup/StartupHelper.h"

#include "helperclient/HelperManager.h"

namespace velmo::startup {

bool answeredByHelper(const protocol::HelperReply& reply) {
    // The client's own two texts for a move (HelperManager::moveLaunchAgentPlist).
    return reply.exitCode == protocol::kCodeSuccess ||
           (reply.output != "No helper connection" &&
            reply.output != "Helper moveLaunchAgentPlist timed out");
}

runtime::Task<helperclient::HelperReadiness> HelperManagerStartupHelper::ensureHelperReady() {
    return manager_.ensureHelperReady();
}

runtime::Task<protocol::HelperReply>
HelperManagerStartupHelper::moveLaunchAgentPlist(std::string from, std::string to) {
    return manager_.moveLaunchAgentPlist(std::move(from), std::move(to));
}

runtime::Task<> HelperManagerStartupHelper::reinstallIfStale(bool force) {
    return manager_.reinstallIfStale(force);
}

void HelperManagerStartupHelper::openApproval() {
    manager_.openApproval(helperclient::HelperManager::ApprovalCause::userAction);
}

} // namespace velmo::startup
