#pragma once

#include "platform/HelperConnector.h"
#include "runtime/Scheduler.h"
#include "runtime/Worker.h"

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>

namespace velmo::platform {

// Connects to the daemon's Unix socket (/run/velmo/helper.sock, served by root in production)
// and refuses a server that runs as any other user. Frames are read and written as the event loop
// reports the socket ready; every handler call is posted to a later pass.
//
// The connect itself runs on a worker of its own: while the daemon's queue of waiting
// connections is full it waits there for room, and the main thread goes on.
class UnixSocketConnector final : public HelperConnector {
public:
    // How long a connect waits in all for room while the daemon's queue of waiting connections
    // is full, signals or not, before it reports no connection.
    static constexpr std::chrono::seconds kFullQueueWait{1};

    UnixSocketConnector(runtime::Scheduler& scheduler, std::string socketPath,
                        uid_t expectedServerUid);
    // Tests bring a worker of their choosing.
    UnixSocketConnector(runtime::Scheduler& scheduler, std::string socketPath,
                        uid_t expectedServerUid, std::unique_ptr<runtime::Worker> worker);
    // Lets the worker finish the connects already asked for (each is bounded by the wait above);
    // their results reach the callers on later passes of the scheduler, which must outlive it.
    ~UnixSocketConnector() override;
    UnixSocketConnector(const UnixSocketConnector&) = delete;
    UnixSocketConnector& operator=(const UnixSocketConnector&) = delete;

    runtime::Task<ConnectResult> connect(ConnectionHandlers handlers) override;

private:
    runtime::Scheduler* sched_;
    std::string path_;
    uid_t expectedUid_;
    std::unique_ptr<runtime::Worker> worker_;
};

} // namespace velmo::platform
