#pragma once

#include "helper/PeerInfo.h"
#include "helper/ProcessSignaller.h"
#include "helper/ServiceConfig.h"
#include "helper/StartupEntryMover.h"
#include "helper/ToolRunner.h"
#include "protocol/HelperReply.h"
#include "protocol/WireFormat.h"

#include <mutex>

namespace velmo::helper {

// The seven operations. One instance serves every connection; it keeps no state between requests
// except the lock that keeps a purge and a DNS flush from running at the same time.
class HelperService {
public:
    HelperService(ServiceConfig config, ToolRunner& runner);

    // Answers one decoded request for a verified caller. Every request gets exactly one reply.
    protocol::HelperReply handle(const protocol::Request& request, const PeerCredentials& caller);

    protocol::HelperReply ping();
    protocol::HelperReply version();
    protocol::HelperReply purgeMemory();
    protocol::HelperReply flushDNS();
    protocol::HelperReply kill(pid_t pid, int signal, uid_t caller);
    protocol::HelperReply dumpBackgroundTasks();
    protocol::HelperReply moveStartupEntry(const std::string& from, const std::string& to);

private:
    CommandResult runTool(const std::string& path, const std::vector<std::string>& arguments);
    std::optional<int> writeDropCaches();

    ServiceConfig config_;
    ToolRunner& runner_;
    ProcessSignaller signaller_;
    StartupEntryMover mover_;
    std::mutex maintenance_;
};

// The reply to an operation byte the daemon does not know.
inline protocol::HelperReply unknownOperationReply() {
    return {protocol::kCodeRejected, "Rejected: unknown operation"};
}

} // namespace velmo::helper
