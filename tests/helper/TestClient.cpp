/*
 * A test-side client for a Unix stream socket: it connects (with retry or under a bound abstract
 * name), sends encoded requests and reads framed replies. Outgoing requests go through
 * protocol::encodeRequest and sendRaw. Incoming bytes are fed into reader_, which holds partial
 * data between receive calls so it can split out whole frames. closedByPeer drains the socket and
 * reports whether the other side hung up.
 */
#include "tests/helper/TestClient.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace velmo::helper::test {

using Clock = std::chrono::steady_clock;

std::optional<TestClient> TestClient::connect(const std::string& path,
                                              std::chrono::milliseconds wait) {
    // Retries every 20 ms until the deadline, so a server that is still starting up can be waited
    // for. With a zero wait, it makes one attempt.
    const auto deadline = Clock::now() + wait;
    while (true) {
        runtime::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copies at most sizeof sun_path - 1 bytes, so a longer path is truncated and the zeroed
        // last byte stays a terminator.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            return TestClient(std::move(fd));
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<TestClient> TestClient::connectAs(const std::string& path, uid_t uid) {
    // The counter keeps bound names distinct within one process, because binding an abstract name
    // that is already in use fails.
    static std::atomic<unsigned> counter{0};
    runtime::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un self{};
    self.sun_family = AF_UNIX;
    const std::string name = std::string(kPretendUidPrefix) + std::to_string(uid) + "-" +
                             std::to_string(::getpid()) + "-" + std::to_string(counter++);
    std::memcpy(self.sun_path + 1, name.data(), name.size()); // sun_path[0] == 0: abstract
    // The length covers only the leading zero byte plus the name. Abstract names are not
    // NUL-terminated, so any extra bytes would become part of the name.
    const auto selfLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&self), selfLen) != 0) {
        return std::nullopt;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        return std::nullopt;
    }
    return TestClient(std::move(fd));
}

bool TestClient::sendRaw(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer yield an error instead of SIGPIPE. Any error or zero
        // return, including EINTR, gives false.
        const ssize_t n = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool TestClient::send(const protocol::Request& request) {
    const auto frame = protocol::encodeRequest(request);
    return frame && sendRaw(*frame);
}

std::optional<protocol::Reply> TestClient::receive(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    std::string payload;
    while (true) {
        // Already-buffered frames are checked before polling, since one recv may have delivered
        // several frames.
        const auto status = reader_.next(payload);
        if (status == protocol::FrameReader::Status::frame) {
            return protocol::decodeReply(payload);
        }
        if (status == protocol::FrameReader::Status::malformed) {
            return std::nullopt;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd_.get(), POLLIN, 0};
        // Polls only for the remaining time. A timeout, a poll error or an expired deadline gives
        // nullopt.
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char buf[65536];
        const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, 0);
        if (n <= 0) {
            return std::nullopt;
        }
        reader_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
}

std::optional<protocol::Reply> TestClient::call(const protocol::Request& request) {
    if (!send(request)) {
        return std::nullopt;
    }
    return receive();
}

bool TestClient::closedByPeer(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (Clock::now() < deadline) {
        pollfd p{fd_.get(), POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Waits at least 1 ms, because truncation can leave 0 ms, which would make poll return at
        // once.
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0) {
            return false;
        }
        char buf[4096];
        const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, 0);
        // EOF or a hard error counts as closed. Received data is discarded, and the loop keeps
        // reading.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            return true;
        }
    }
    return false;
}

} // namespace velmo::helper::test
