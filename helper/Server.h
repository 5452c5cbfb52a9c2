#pragma once

#include "helper/AcceptBudget.h"
#include "helper/ClientVerifier.h"
#include "helper/Connection.h"
#include "helper/ConnectionSlot.h"
#include "helper/ExecutableWatch.h"
#include "helper/HelperService.h"
#include "helper/LogLimiter.h"
#include "helper/ServerLimits.h"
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

// Accepts connections on a listening Unix socket and serves each on its own thread (a
// Connection), one request at a time: frames in, verified caller, service, frames out. A malformed
// frame, a stalled sender or a refused peer closes that connection and nothing else. Users outside
// the group are turned away by the listener itself, before any thread is spent on them; members get
// a thread with a small stack, and are checked again before each request. Every line a client can
// cause passes a rate limit, each user's own; those that say what a request changed (a move, a
// pause record, a signal, a purge, a flush) and who asked pass only a generous budget of their
// own, also each user's (the service's), so that whatever others do, what a member changed
// reaches the log, and no member's loop of changes trips the journal's limit for the service;
// text a client controls is escaped before it is logged. The server ends by itself when it has
// had no connection for a while, or when its executable was replaced.
class Server final : private ConnectionHost {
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
    // The socket unit's Backlog: one full queue.
    static constexpr int kAcceptsPerWakeUp = 64;

    using Clock = std::chrono::steady_clock;

    struct Worker {
        SmallStackThread thread;
        std::shared_ptr<std::atomic<bool>> done;
        std::shared_ptr<ConnectionSlot> slot;
    };

    // The listener.
    void acceptWaiting();
    void acceptOne(runtime::UniqueFd fd);
    bool screen(const PeerCredentials& creds);
    void startWorker(runtime::UniqueFd fd, const PeerCredentials& creds, AcceptTime acceptedAt);
    // True when a connection's thread was joined.
    bool reapFinished(bool all);
    void giveMemoryBack();
    int listenerWait() const;
    bool idleExpired() const;
    bool executableReplaced() override;
    void wake();
    bool admit(uid_t uid, std::string& refusal);
    bool hasRoomFor(uid_t uid) const;
    void reclaimAbandoned();
    bool promote();
    void release(uid_t uid, bool checked);
    void refuse(const std::string& why) override;

    // One connection's thread: the peer's executable check and its place under the main cap,
    // then the Connection serves it.
    void serveConnection(ConnectionSlot& slot, PeerCredentials creds, AcceptTime acceptedAt);

    // What a connection reads of the server.
    const ClientVerifier& verifier() const override { return verifier_; }
    HelperService& service() override { return service_; }
    const ServerLimits& limits() const override { return limits_; }
    int stopEvent() const override { return stopEvent_.get(); }
    bool stopping() const override { return stopping_; }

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
    PerUidLogLimiter clientLines_;
    std::list<Worker> workers_;
};

} // namespace velmo::helper
