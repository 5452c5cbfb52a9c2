#pragma once

#include "helper/AcceptBudget.h"
#include "helper/ClientVerifier.h"
#include "helper/ConnectionSlot.h"
#include "helper/ExecutableWatch.h"
#include "helper/HelperService.h"
#include "helper/LogLimiter.h"
#include "helper/SmallStackThread.h"
#include "runtime/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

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
    // Connections one uid may open: a burst, then one per interval (root is not counted).
    std::size_t acceptBurst = 16;
    std::chrono::milliseconds acceptRefill{250};
    // The daemon ends itself this long after its last connection closed; socket activation
    // starts it again on the next one.
    std::chrono::milliseconds idleExit{30'000};
    // A connection is closed at the first frame boundary this long after it was accepted: once
    // no request is under way, or as soon as the one under way is answered.
    std::chrono::milliseconds connectionLifetime{600'000};
    // What a client can make the daemon log, across all connections: refusals of connections,
    // and everything the served connections and their requests write.
    std::size_t refusalLinesPerSecond = 5;
    std::size_t clientLinesPerSecond = 20;
};

// Accepts connections on a listening Unix socket and serves each on its own thread, one request
// at a time: frames in, verified caller, service, frames out. A malformed frame, a stalled
// sender or a refused peer closes that connection and nothing else. Users outside the group are
// turned away by the listener itself, before any thread is spent on them; members get a thread
// with a small stack, and are checked again before each request. Every line a client can cause
// passes a rate limit, and text a client controls is escaped before it is logged. The server ends
// by itself when it has had no connection for a while, or when its executable was replaced.
class Server {
public:
    // `listenFd` stays owned by the caller (systemd handed it over). Without `executable` the
    // server never looks for an upgrade.
    Server(int listenFd, const ClientVerifier& verifier, HelperService& service,
           ServerLimits limits = {}, const ExecutableWatch* executable = nullptr);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // False when the server could not be set up (no stop event); run() would then never stop.
    bool valid() const { return stopEvent_.valid() && wakeEvent_.valid(); }

    // Serves until requestStop(), the idle limit or an upgrade; then lets every request in
    // flight finish, closes the connections and returns.
    void run();

    // Safe from any thread.
    void requestStop();

    std::size_t activeConnections() const;

private:
    using Clock = std::chrono::steady_clock;

    struct Worker {
        SmallStackThread thread;
        std::shared_ptr<std::atomic<bool>> done;
        std::shared_ptr<ConnectionSlot> slot;
    };
    enum class Next { readMore, close };

    // The listener (Server.cpp).
    void acceptOne();
    bool screen(const PeerCredentials& creds);
    void startWorker(runtime::UniqueFd fd, const PeerCredentials& creds, AcceptTime acceptedAt);
    void reapFinished(bool all);
    int listenerWait() const;
    bool idleExpired() const;
    bool executableReplaced();
    void wake();
    bool admit(uid_t uid, std::string& refusal);
    bool hasRoomFor(uid_t uid) const;
    void reclaimAbandoned();
    bool promote();
    void release(uid_t uid, bool checked);
    void refuse(const std::string& why);

    // One connection (ServerConnection.cpp).
    void serveConnection(ConnectionSlot& slot, PeerCredentials creds, AcceptTime acceptedAt);
    void serve(ConnectionSlot& slot, const PeerCredentials& peer);
    Next answer(ConnectionSlot& slot, const std::string& payload, const PeerCredentials& peer);

    int listenFd_;
    const ClientVerifier& verifier_;
    HelperService& service_;
    ServerLimits limits_;
    const ExecutableWatch* executable_;
    runtime::UniqueFd stopEvent_;
    // Written by a connection thread as it ends, so the listener can reap it and start counting
    // idle time.
    runtime::UniqueFd wakeEvent_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> replacedNoted_{false};
    mutable std::mutex countsMutex_;
    std::size_t checked_ = 0;
    std::size_t unchecked_ = 0;
    std::map<uid_t, std::size_t> perUid_;
    Clock::time_point idleSince_;
    AcceptBudget budget_;
    LogLimiter refusalLines_;
    LogLimiter clientLines_;
    std::list<Worker> workers_;
};

} // namespace velmo::helper
