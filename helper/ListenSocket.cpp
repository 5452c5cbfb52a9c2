#include "helper/ListenSocket.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace velmo::helper {
namespace {

constexpr int kFirstListenFd = 3;

std::optional<long> parseNumber(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string_view s(text);
    long value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

bool isListeningUnixStream(int fd) {
    int value = 0;
    socklen_t len = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &len) != 0 || value != AF_UNIX) {
        return false;
    }
    len = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &len) != 0 || value != SOCK_STREAM) {
        return false;
    }
    len = sizeof value;
    return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &len) == 0 && value == 1;
}

} // namespace

std::optional<int> parseListenFds(const char* listenPid, const char* listenFds, pid_t self) {
    const auto pid = parseNumber(listenPid);
    const auto count = parseNumber(listenFds);
    if (!pid || !count || *pid != self || *count < 1 || *count > 64) {
        return std::nullopt;
    }
    return static_cast<int>(*count);
}

std::optional<int> takeListenSocket() {
    const auto count =
        parseListenFds(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"), ::getpid());
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    if (!count) {
        return std::nullopt;
    }
    for (int fd = kFirstListenFd; fd < kFirstListenFd + *count; ++fd) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // One socket is all the unit declares; anything else is not ours to serve.
    if (*count != 1 || !isListeningUnixStream(kFirstListenFd)) {
        return std::nullopt;
    }
    const int flags = ::fcntl(kFirstListenFd, F_GETFL);
    if (flags < 0 || ::fcntl(kFirstListenFd, F_SETFL, flags | O_NONBLOCK) != 0) {
        return std::nullopt;
    }
    return kFirstListenFd;
}

} // namespace velmo::helper
