#include "helper/Server.h"

#include "helper/LinuxPeerInfo.h"
#include "protocol/Constants.h"
#include "protocol/FrameReader.h"
#include "protocol/WireFormat.h"
#include "runtime/Log.h"

#include <array>
#include <cerrno>
#include <exception>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

namespace velmo::helper {
namespace {

using Clock = std::chrono::steady_clock;
using protocol::DecodedRequest;
using protocol::FrameReader;
using runtime::Log;
using runtime::logcat::helper;

int millisUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// Writes the whole frame or gives up at the deadline.
bool writeAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        const int wait = millisUntil(deadline);
        if (wait == 0 || ::poll(&p, 1, wait) <= 0 || (p.revents & (POLLERR | POLLHUP)) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

Server::Server(int listenFd, const ClientVerifier& verifier, HelperService& service,
               ServerLimits limits)
    : listenFd_(listenFd), verifier_(verifier), service_(service), limits_(limits),
      stopEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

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

std::size_t Server::activeConnections() const {
    std::lock_guard lock(countsMutex_);
    return checked_ + unchecked_;
}

void Server::refuse(const std::string& why) {
    for (const auto& line : refusals_.admit("Rejected connection: " + why, Clock::now())) {
        Log::error(helper, line);
    }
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

void Server::release(uid_t uid, bool checked) {
    std::lock_guard lock(countsMutex_);
    --(checked ? checked_ : unchecked_);
    if (auto it = perUid_.find(uid); it != perUid_.end() && --it->second == 0) {
        perUid_.erase(it);
    }
}

void Server::run() {
    if (!valid()) {
        Log::error(helper, "listener: no stop event; not serving");
        return;
    }
    while (!stopping_) {
        std::array<pollfd, 2> fds{{{listenFd_, POLLIN, 0}, {stopEvent_.get(), POLLIN, 0}}};
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno != EINTR) {
            Log::error(helper, "listener: poll failed");
            break;
        }
        reapFinished(false);
        if (ready > 0 && (fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
            Log::error(helper, "listener: the listening socket failed");
            break;
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0 && !stopping_) {
            acceptOne();
        }
    }
    reapFinished(true);
}

void Server::acceptOne() {
    runtime::UniqueFd fd(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) {
        return; // the peer went away, or a transient shortage; the listener carries on
    }
    const AcceptTime acceptedAt = bootTimeNow();
    const auto creds = verifier_.credentials(fd.get());
    if (!creds) {
        refuse("no peer credentials");
        return;
    }
    std::string refusal;
    if (!admit(creds->uid, refusal)) {
        refuse(refusal);
        return;
    }
    try {
        // The list node first: a thread already running must never be dropped unjoined.
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread(), done});
        try {
            workers_.back().thread = std::thread(
                [this, done, acceptedAt, creds = *creds, conn = std::move(fd)]() mutable {
                    serveConnection(std::move(conn), creds, acceptedAt);
                    *done = true;
                });
        } catch (...) {
            workers_.pop_back();
            throw;
        }
    } catch (const std::exception& e) {
        // No thread: the connection is closed here and its place given back.
        release(creds->uid, false);
        Log::error(helper, std::string("Rejected connection: cannot serve it: ") + e.what());
    }
}

void Server::reapFinished(bool all) {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (all || *it->done) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::serveConnection(runtime::UniqueFd conn, PeerCredentials creds, AcceptTime acceptedAt) {
    std::string refusal;
    bool checked = false;
    if (!verifier_.verify(conn.get(), creds, acceptedAt, refusal)) {
        refuse("client failed peer check: " + refusal);
    } else if (!promote()) {
        refuse("too many connections");
    } else {
        checked = true;
        Log::info(helper, "Accepted connection from pid=" + std::to_string(creds.pid));
        serve(conn.get(), creds);
    }
    conn.reset();
    release(creds.uid, checked);
}

void Server::serve(int fd, const PeerCredentials& peer) {

    FrameReader reader(protocol::kMaxRequestPayload);
    std::optional<Clock::time_point> partialSince;
    std::array<char, 16 * 1024> chunk{};
    std::string payload;
    while (true) {
        bool served = false;
        FrameReader::Status status = FrameReader::Status::needMore;
        while (!stopping_ && (status = reader.next(payload)) == FrameReader::Status::frame) {
            const DecodedRequest decoded = protocol::decodeRequest(payload);
            if (decoded.status == DecodedRequest::Status::malformed) {
                Log::error(helper, "Connection closed: malformed request");
                return;
            }
            protocol::Reply reply{decoded.request.operation, decoded.request.id, {}};
            reply.result = decoded.status == DecodedRequest::Status::ok
                               ? service_.handle(decoded.request, peer)
                               : unknownOperationReply();
            auto frame = protocol::encodeReply(reply);
            if (!frame) {
                // Cannot happen for texts the service builds; answer rather than go silent.
                reply.result.output.clear();
                frame = protocol::encodeReply(reply);
            }
            if (!frame || !writeAll(fd, *frame, Clock::now() + limits_.replyWriteLimit)) {
                Log::error(helper, "Connection closed: reply not taken");
                return;
            }
            served = true;
        }
        if (stopping_) {
            return;
        }
        if (status == FrameReader::Status::malformed) {
            Log::error(helper, "Connection closed: malformed frame");
            return;
        }
        if (!reader.hasPartialFrame()) {
            partialSince.reset();
        } else if (!partialSince || served) {
            partialSince = Clock::now();
        }

        std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {stopEvent_.get(), POLLIN, 0}}};
        const int wait = partialSince ? millisUntil(*partialSince + limits_.partialFrameLimit) : -1;
        const int ready = ::poll(fds.data(), fds.size(), wait);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        if (ready == 0) {
            Log::error(helper, "Connection closed: request incomplete in time");
            return;
        }
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            Log::info(helper, "Connection invalidated");
            return;
        }
        reader.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    }
}

} // namespace velmo::helper
