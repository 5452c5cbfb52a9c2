#pragma once

#include "platform/HelperConnector.h"
#include "runtime/Scheduler.h"

#include <chrono>
#include <string>
#include <sys/types.h>

namespace velmo::platform {

// Connects to the daemon's Unix socket (/run/velmo/helper.sock, served by root in production)
// and refuses a server that runs as any other user. Frames are read and written as the event loop
// reports the socket ready; every handler call is posted to a later pass.
class UnixSocketConnector final : public HelperConnector {
public:
    // How long a connect waits for room while the daemon's queue of waiting connections is
    // full, before it reports no connection.
    static constexpr std::chrono::seconds kFullQueueWait{1};

    UnixSocketConnector(runtime::Scheduler& scheduler, std::string socketPath,
                        uid_t expectedServerUid);

    std::unique_ptr<HelperConnection> connect(ConnectionHandlers handlers,
                                              std::string& error) override;

private:
    runtime::Scheduler* sched_;
    std::string path_;
    uid_t expectedUid_;
};

} // namespace velmo::platform
