#include "helper/Server.h"

#include "helper/ChangeLog.h"
#include "helper/LinuxPeerInfo.h"
#include "runtime/Log.h"

#include <array>
#include <cerrno>
#include <exception>
#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmo::helper {
namespace {

using runtime::Log;
using runtime::logcat::helper;

} // namespace

Server::Server(int listenFd, const ClientVerifier& verifier, HelperService& service,
               ServerLimits limits, const ExecutableWatch* executable)
    : listenFd_(listenFd), verifier_(verifier), service_(service), limits_(limits),
      executable_(executable), stopEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      wakeEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), idleSince_(Clock::now()),
      budget_(limits.acceptBurst, limits.acceptRefill),
      refusalLines_(limits.refusalLinesPerSecond, std::chrono::seconds(1)),
      clientLines_(limits.clientLinesPerSecond, std::chrono::seconds(1)) {}

Server::~Server() {
    requestStop();
    reapFinished(true);
}

void Server::requestStop() {
    stopping_ = true;
    service_.requestStop();
    const std::uint64_t one = 1;
    // The counter is never read back: it stays readable, so every thread polling it wakes.
    [[maybe_unused]] const auto n = ::write(stopEvent_.get(), &one, sizeof one);
}

void Server::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wakeEvent_.get(), &one, sizeof one);
}

std::size_t Server::activeConnections() const {
    std::lock_guard lock(countsMutex_);
    return checked_ + unchecked_;
}

// On the listener, refusals pass the refusals' own limit; on a connection's thread, its lines'.
void Server::refuse(const std::string& why) {
    Log::error(helper, "Rejected connection: " + why);
}

bool Server::admit(uid_t uid, std::string& refusal) {
    std::lock_guard lock(countsMutex_);
    auto& ofUid = perUid_[uid];
    if (ofUid >= limits_.maxPerUid) {
        refusal = "too many connections from uid " + std::to_string(uid);
        return false;
    }
    if (unchecked_ >= limits_.maxUnchecked) {
        refusal = "too many connections waiting for their check";
        if (ofUid == 0) {
            perUid_.erase(uid);
        }
        return false;
    }
    ++ofUid;
    ++unchecked_;
    return true;
}

bool Server::promote() {
    std::lock_guard lock(countsMutex_);
    if (checked_ >= limits_.maxConnections) {
        return false;
    }
    --unchecked_;
    ++checked_;
    return true;
}

bool Server::hasRoomFor(uid_t uid) const {
    std::lock_guard lock(countsMutex_);
    const auto it = perUid_.find(uid);
    return (it == perUid_.end() || it->second < limits_.maxPerUid) &&
           unchecked_ < limits_.maxUnchecked && checked_ + unchecked_ < limits_.maxConnections;
}

// The places of connections whose callers have hung up come back at once, rather than when their
// threads get round to ending.
void Server::reclaimAbandoned() {
    for (const auto& worker : workers_) {
        if (worker.slot && worker.slot->reclaimIfAbandoned()) {
            release(worker.slot->uid(), true);
        }
    }
}

void Server::release(uid_t uid, bool checked) {
    std::lock_guard lock(countsMutex_);
    --(checked ? checked_ : unchecked_);
    if (auto it = perUid_.find(uid); it != perUid_.end() && --it->second == 0) {
        perUid_.erase(it);
    }
    if (checked_ + unchecked_ == 0) {
        idleSince_ = Clock::now();
    }
}

int Server::listenerWait() const {
    std::lock_guard lock(countsMutex_);
    if (checked_ + unchecked_ > 0) {
        return -1;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(idleSince_ + limits_.idleExit - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

bool Server::idleExpired() const {
    std::lock_guard lock(countsMutex_);
    return checked_ + unchecked_ == 0 && Clock::now() >= idleSince_ + limits_.idleExit;
}

bool Server::executableReplaced() {
    if (executable_ == nullptr || !executable_->replaced()) {
        return false;
    }
    if (!replacedNoted_.exchange(true)) {
        // Said once, whoever notices, and never held back with a client's lines.
        const runtime::LogGateScope ungated(nullptr);
        Log::info(helper, "The helper's executable was replaced; finishing the requests in flight "
                          "and exiting");
    }
    requestStop();
    return true;
}

void Server::run() {
    if (!valid()) {
        Log::error(helper, "listener: no stop event; not serving");
        return;
    }
    while (!stopping_) {
        std::array<pollfd, 3> fds{
            {{listenFd_, POLLIN, 0}, {stopEvent_.get(), POLLIN, 0}, {wakeEvent_.get(), POLLIN, 0}}};
        const int ready = ::poll(fds.data(), fds.size(), listenerWait());
        if (ready < 0 && errno != EINTR) {
            Log::error(helper, "listener: poll failed");
            break;
        }
        if (ready > 0 && (fds[2].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto n = ::read(wakeEvent_.get(), &count, sizeof count);
        }
        if (reapFinished(false) && workers_.empty()) {
            giveMemoryBack();
        }
        if (ready > 0 && (fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
            Log::error(helper, "listener: the listening socket failed");
            break;
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0 && !stopping_) {
            // An upgraded daemon leaves the waiting connection to the new binary.
            if (!executableReplaced()) {
                const runtime::LogGateScope refusals(&refusalLines_);
                acceptWaiting();
            }
        } else if (ready == 0 && idleExpired()) {
            Log::info(helper, "No connection for " +
                                  std::to_string(limits_.idleExit.count() / 1000) + " s; exiting");
            break;
        }
    }
    requestStop();
    reapFinished(true);
}

// Who may have a thread is settled here, on the listener: a user outside the group, or one who
// opens connections faster than anyone needs to, costs an accept and a close and nothing more.
bool Server::screen(const PeerCredentials& creds) {
    if (!budget_.take(creds.uid, Clock::now())) {
        refuse("too many new connections from uid " + std::to_string(creds.uid));
        return false;
    }
    std::string refusal;
    if (!verifier_.admitsUser(creds, refusal)) {
        refuse("client failed peer check: " + refusal);
        return false;
    }
    if (!hasRoomFor(creds.uid)) {
        reclaimAbandoned();
    }
    if (!admit(creds.uid, refusal)) {
        refuse(refusal);
        return false;
    }
    return true;
}

// Everything waiting is taken in on one wake-up: a crowd that keeps the queue full would
// otherwise leave a member's connection to wait behind it, and the kernel refuses connections
// beyond a full queue. Refusals cost an accept and a close each, so the queue drains fast.
void Server::acceptWaiting() {
    // At most a full queue's worth per wake-up: a flood that connects as fast as it is refused
    // must not keep the listener from reaping workers or hearing a stop.
    for (int taken = 0; taken < kAcceptsPerWakeUp && !stopping_; ++taken) {
        runtime::UniqueFd fd(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue; // that one caller gave up; others may still be waiting
            }
            return; // the queue is empty, or a transient shortage; the listener carries on
        }
        acceptOne(std::move(fd));
    }
}

void Server::acceptOne(runtime::UniqueFd fd) {
    const AcceptTime acceptedAt = bootTimeNow();
    const auto creds = verifier_.credentials(fd.get());
    if (!creds) {
        refuse("no peer credentials");
        return;
    }
    if (screen(*creds)) {
        startWorker(std::move(fd), *creds, acceptedAt);
    }
}

void Server::startWorker(runtime::UniqueFd fd, const PeerCredentials& creds,
                         AcceptTime acceptedAt) {
    bool started = false;
    try {
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto slot = std::make_shared<ConnectionSlot>(std::move(fd), creds.uid);
        // The list node first: a thread already running must never be dropped unjoined.
        Worker& worker = workers_.emplace_back();
        worker.done = done;
        worker.slot = slot;
        started = worker.thread.start(
            [this, done, slot, creds, acceptedAt] {
                serveConnection(*slot, creds, acceptedAt);
                *done = true;
                wake();
            },
            kConnectionStackSize);
        if (!started) {
            workers_.pop_back();
        }
    } catch (const std::exception& e) {
        Log::error(helper, std::string("listener: ") + e.what());
    }
    if (!started) {
        // No thread: the connection is closed here and its place given back.
        release(creds.uid, false);
        Log::error(helper, "Rejected connection: cannot serve it: no thread");
    }
}

void Server::serveConnection(ConnectionSlot& slot, PeerCredentials creds, AcceptTime acceptedAt) {
    // Everything a client makes this thread log passes its user's limit, shared by that user's
    // connections only.
    const runtime::LogGateScope clientLines(&clientLines_.forUid(creds.uid));
    std::string refusal;
    bool checked = false;
    if (!verifier_.admitsExecutable(slot.fd(), creds, acceptedAt, refusal)) {
        refuse("client failed peer check: " + refusal);
    } else if (!promote()) {
        refuse("too many connections");
    } else {
        checked = true;
        Log::info(helper, "Accepted connection from " + describeCaller(creds));
        slot.endRequest(); // waiting for the first request
        Connection connection(slot, creds, *this);
        connection.serve();
    }
    if (slot.finish()) {
        release(creds.uid, checked);
    }
    // Only now does the caller see the connection end: one that reconnects at once finds the
    // place given back.
    slot.close();
}

bool Server::reapFinished(bool all) {
    bool reaped = false;
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (all || *it->done) {
            it->thread.join();
            it = workers_.erase(it);
            reaped = true;
        } else {
            ++it;
        }
    }
    return reaped;
}

// Once the last connection has gone, what the crowd's threads allocated and freed goes back to
// the system: the allocator keeps freed memory for reuse, resident, and a daemon that waits for
// the next connection has no use for it.
void Server::giveMemoryBack() {
    ::malloc_trim(0);
}

} // namespace velmo::helper
