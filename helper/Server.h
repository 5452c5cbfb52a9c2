#pragma once

#include "helper/ClientVerifier.h"
#include "helper/HelperService.h"
#include "helper/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <thread>

namespace velmo::helper {

struct ServerLimits {
    std::size_t maxConnections = 32;
    // A frame that has started must be complete within this time.
    std::chrono::milliseconds partialFrameLimit{5'000};
    // A client that does not take its reply within this time is dropped.
    std::chrono::milliseconds replyWriteLimit{5'000};
};

// Accepts connections on a listening Unix socket and serves each on its own thread, one request
// at a time: frames in, verified caller, service, frames out. A malformed frame, a stalled
// sender or a refused peer closes that connection and nothing else.
class Server {
public:
    // `listenFd` stays owned by the caller (systemd handed it over).
    Server(int listenFd, const ClientVerifier& verifier, HelperService& service,
           ServerLimits limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Serves until requestStop(); then lets every request in flight finish, closes the
    // connections and returns.
    void run();

    // Safe from any thread.
    void requestStop();

    std::size_t activeConnections() const { return active_.load(); }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void acceptOne();
    void reapFinished(bool all);
    void serve(UniqueFd fd, AcceptTime acceptedAt);

    int listenFd_;
    const ClientVerifier& verifier_;
    HelperService& service_;
    ServerLimits limits_;
    UniqueFd stopEvent_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> active_{0};
    std::list<Worker> workers_;
};

} // namespace velmo::helper
