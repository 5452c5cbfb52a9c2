// Server's side of one connection: the peer's executable check, then requests in and replies
// out, one at a time, until the peer goes, misbehaves, leaves the group or outlives its
// connection's lifetime, or the server stops.
#include "helper/Server.h"

#include "protocol/Constants.h"
#include "protocol/FrameReader.h"
#include "protocol/WireFormat.h"
#include "runtime/Log.h"

#include <array>
#include <cerrno>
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

} // namespace

void Server::serveConnection(ConnectionSlot& slot, PeerCredentials creds, AcceptTime acceptedAt) {
    // Everything a client makes this thread log passes one limit shared by every connection.
    const runtime::LogGateScope clientLines(&clientLines_);
    std::string refusal;
    bool checked = false;
    if (!verifier_.admitsExecutable(slot.fd(), creds, acceptedAt, refusal)) {
        refuse("client failed peer check: " + refusal);
    } else if (!promote()) {
        refuse("too many connections");
    } else {
        checked = true;
        Log::info(helper, "Accepted connection from pid=" + std::to_string(creds.pid));
        slot.endRequest(); // waiting for the first request
        serve(slot, creds);
    }
    if (slot.finish()) {
        release(creds.uid, checked);
    }
    // Only now does the caller see the connection end: one that reconnects at once finds the
    // place given back.
    slot.close();
}

Server::Next Server::answer(ConnectionSlot& slot, const std::string& payload,
                            const PeerCredentials& peer) {
    const DecodedRequest decoded = protocol::decodeRequest(payload);
    if (decoded.status == DecodedRequest::Status::malformed) {
        Log::error(helper, "Connection closed: malformed request");
        return Next::close;
    }
    // Membership is asked again for every request: leaving the group takes effect at once.
    std::string refusal;
    if (!verifier_.admitsUser(peer, refusal)) {
        refuse("client failed peer check: " + refusal);
        return Next::close;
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
    // The work is done; from here the connection only waits on its caller, who may already have
    // read enough and gone.
    slot.endRequest();
    if (!frame || !writeAll(slot.fd(), *frame, Clock::now() + limits_.replyWriteLimit)) {
        Log::error(helper, "Connection closed: reply not taken");
        return Next::close;
    }
    // An upgrade is noticed after an answer, so the client's next request meets the new binary.
    return executableReplaced() ? Next::close : Next::readMore;
}

void Server::serve(ConnectionSlot& slot, const PeerCredentials& peer) {
    const int fd = slot.fd();
    FrameReader reader(protocol::kMaxRequestPayload);
    // When the frame under way began, while one is (a plain pair: GCC's flow analysis at -O1
    // takes an optional time point for unset where it cannot be).
    bool partial = false;
    Clock::time_point partialSince{};
    const auto closeAt = Clock::now() + limits_.connectionLifetime;
    std::array<char, 4 * 1024> chunk{};
    std::string payload;
    while (true) {
        bool served = false;
        FrameReader::Status status = FrameReader::Status::needMore;
        while (!stopping_ && (status = reader.next(payload)) == FrameReader::Status::frame) {
            if (!slot.beginRequest() || answer(slot, payload, peer) == Next::close) {
                return;
            }
            served = true;
            // A frame boundary: past its lifetime the connection takes no further request, even
            // one whose first bytes came with this one.
            if (Clock::now() >= closeAt) {
                Log::info(helper, "Connection closed: lifetime reached");
                return;
            }
        }
        if (stopping_) {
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

        std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {stopEvent_.get(), POLLIN, 0}}};
        const int wait = millisUntil(partial ? partialSince + limits_.partialFrameLimit : closeAt);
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
            continue; // the lifetime check above closes it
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
