#pragma once

#include "helperclient/InstallStatus.h"
#include "protocol/HelperReply.h"
#include "runtime/Task.h"

#include <string>

namespace velmo::helperclient {
class HelperManager;
}

namespace velmo::startup {

// What the startup items ask of the helper client: readiness, the one move request, a forced
// reinstall, and the user's approval. Main thread only.
class StartupHelper {
public:
    virtual ~StartupHelper() = default;
    virtual runtime::Task<helperclient::HelperReadiness> ensureHelperReady() = 0;
    virtual runtime::Task<protocol::HelperReply> moveLaunchAgentPlist(std::string from,
                                                                      std::string to) = 0;
    virtual runtime::Task<> reinstallIfStale(bool force) = 0;
    virtual void openApproval() = 0;
};

// Whether a reply to a move is the helper's own answer (see helperclient::answeredByHelper).
bool answeredByHelper(const protocol::HelperReply& reply);

// The helper client itself.
class HelperManagerStartupHelper final : public StartupHelper {
public:
    explicit HelperManagerStartupHelper(helperclient::HelperManager& manager) : manager_(manager) {}

    runtime::Task<helperclient::HelperReadiness> ensureHelperReady() override;
    runtime::Task<protocol::HelperReply> moveLaunchAgentPlist(std::string from,
                                                              std::string to) override;
    runtime::Task<> reinstallIfStale(bool force) override;
    void openApproval() override;

private:
    helperclient::HelperManager& manager_;
};

} // namespace velmo::startup
