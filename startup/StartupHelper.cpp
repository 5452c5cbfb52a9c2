/*
 * Hands each startup-item request, unchanged, to the HelperManager held by reference, and returns
 * its task for the caller to await.
 */
#include "startup/StartupHelper.h"

#include "helperclient/HelperManager.h"

namespace velmo::startup {

bool answeredByHelper(const protocol::HelperReply& reply) {
    // Checks the reply against the name of the one request these items send, the move.
    return helperclient::answeredByHelper(reply, "moveLaunchAgentPlist");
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
    // The approval is always opened as asked by the user.
    manager_.openApproval(helperclient::HelperManager::ApprovalCause::userAction);
}

} // namespace velmo::startup
