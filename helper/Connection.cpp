#include "helper/Connection.h"

#include "protocol/Constants.h"
#include "protocol/FrameReader.h"
#include "protocol/WireFormat.h"
#include "runtime/Log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <poll.h>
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
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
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

// Whether the peer of `fd` may still read a reply: it has neither closed the connection nor shut
// down its side. Bytes of a next request waiting unread do not count as leaving.
bool peerStillThere(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 0 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
}

} // namespace

Connection::Connection(ConnectionSlot& slot, const PeerCredentials& peer, ConnectionHost& host)
    : slot_(slot), peer_(peer), host_(host) {}

Connection::Next Connection::answer(const std::string& payload) {
    const DecodedRequest decoded = protocol::decodeRequest(payload);
    if (decoded.status == DecodedRequest::Status::malformed) {
        Log::error(helper, "Connection closed: malformed request");
        return Next::close;
    }
    // Membership is asked again for every request: leaving the group takes effect at once.
    std::string refusal;
    if (!host_.verifier().admitsUser(peer_, refusal)) {
        host_.refuse("client failed peer check: " + refusal);
        return Next::close;
    }
    protocol::Reply reply{decoded.request.operation, decoded.request.id, {}};
    reply.result = decoded.status == DecodedRequest::Status::ok
                       ? host_.service().handle(decoded.request, peer_,
                                                [fd = slot_.fd()] { return peerStillThere(fd); })
                       : unknownOperationReply();
    auto frame = protocol::encodeReply(reply);
    if (!frame) {
        // Cannot happen for texts the service builds; answer rather than go silent.
        reply.result.output.clear();
        frame = protocol::encodeReply(reply);
    }
    // The work is done; from here the connection only waits on its caller, who may already have
    // read enough and gone.
    slot_.endRequest();
    const auto writeDeadline = Clock::now() + host_.limits().replyWriteLimit;
    if (!frame || !writeAll(slot_.fd(), *frame, writeDeadline)) {
        Log::error(helper, "Connection closed: reply not taken");
        return Next::close;
    }
    // An upgrade is noticed after an answer, so the client's next request meets the new binary.
    return host_.executableReplaced() ? Next::close : Next::readMore;
}

void Connection::serve() {
    const int fd = slot_.fd();
    FrameReader reader(protocol::kMaxRequestPayload);
    // When the frame under way began, while one is (a plain pair: GCC's flow analysis at -O1
    // takes an optional time point for unset where it cannot be).
    bool partial = false;
    Clock::time_point partialSince{};
    const ServerLimits& limits = host_.limits();
    const auto closeAt = Clock::now() + limits.connectionLifetime;
    auto idleSince = Clock::now();
    std::array<char, 4 * 1024> chunk{};
    std::string payload;
    while (true) {
        bool served = false;
        FrameReader::Status status = FrameReader::Status::needMore;
        while (!host_.stopping() && (status = reader.next(payload)) == FrameReader::Status::frame) {
            if (!slot_.beginRequest() || answer(payload) == Next::close) {
                return;
            }
            served = true;
            idleSince = Clock::now();
            // A frame boundary: past its lifetime the connection takes no further request, even
            // one whose first bytes came with this one.
            if (Clock::now() >= closeAt) {
                Log::info(helper, "Connection closed: lifetime reached");
                return;
            }
        }
        if (host_.stopping()) {
            return;
        }
        if (status == FrameReader::Status::malformed) {
            Log::error(helper, "Connection closed: malformed frame");
            return;
        }
        if (!reader.hasPartialFrame()) {
            partial = false;
        } else if (!partial || served) {
            partial = true;
            partialSince = Clock::now();
        }
        // Between requests: a frame under way is answered first (within its own limit), and the
        // connection closes right after.
        if (!partial && Clock::now() >= closeAt) {
            Log::info(helper, "Connection closed: lifetime reached");
            return;
        }
        const auto idleUntil = idleSince + limits.idleConnectionLimit;
        if (!partial && Clock::now() >= idleUntil) {
            Log::info(helper, "Connection closed: idle");
            return;
        }

        std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {host_.stopEvent(), POLLIN, 0}}};
        const int wait = millisUntil(partial ? partialSince + limits.partialFrameLimit
                                             : std::min(closeAt, idleUntil));
        const int ready = ::poll(fds.data(), fds.size(), wait);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        if (ready == 0) {
            if (partial) {
                Log::error(helper, "Connection closed: request incomplete in time");
                return;
            }
            continue; // the lifetime and idle checks above close it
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
