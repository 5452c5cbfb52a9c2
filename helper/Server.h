#pragma once

#include "helper/ClientVerifier.h"
#include "helper/HelperService.h"
#include "helper/LogLimiter.h"
#include "runtime/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velmo::helper {

// The socket is open to every local user, so what one user can hold is capped before anyone is
// checked, and only checked callers count against the main cap.
struct ServerLimits {
    std::size_t maxConnections = 32; // callers that passed the check
    std::size_t maxUnchecked = 16;   // accepted, check not yet done
    std::size_t maxPerUid = 8;       // of one uid, checked or not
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

    // False when the server could not be set up (no stop event); run() would then never stop.
    bool valid() const { return stopEvent_.valid(); }

    // Serves until requestStop(); then lets every request in flight finish, closes the
    // connections and returns.
    void run();

    // Safe from any thread.
    void requestStop();

    std::size_t activeConnections() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void acceptOne();
    void reapFinished(bool all);
    void serveConnection(runtime::UniqueFd fd, PeerCredentials creds, AcceptTime acceptedAt);
    void serve(int fd, const PeerCredentials& peer);
    bool admit(uid_t uid, std::string& refusal);
    bool promote();
    void release(uid_t uid, bool checked);
    void refuse(const std::string& why);

    int listenFd_;
    const ClientVerifier& verifier_;
    HelperService& service_;
    ServerLimits limits_;
    runtime::UniqueFd stopEvent_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex countsMutex_;
    std::size_t checked_ = 0;
    std::size_t unchecked_ = 0;
    std::map<uid_t, std::size_t> perUid_;
    LogLimiter refusals_;
    std::list<Worker> workers_;
};

} // namespace velmo::helper
