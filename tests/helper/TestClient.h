#pragma once

#include "protocol/Constants.h"
#include "protocol/FrameReader.h"
#include "protocol/WireFormat.h"
#include "runtime/UniqueFd.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace velmo::helper::test {

// Hand-made wire bytes, for frames the protocol library would refuse to build.
inline std::string be32(std::uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>((n >> 16) & 0xFF),
            static_cast<char>((n >> 8) & 0xFF), static_cast<char>(n & 0xFF)};
}
inline std::string frame(const std::string& payload) {
    return be32(static_cast<std::uint32_t>(payload.size())) + payload;
}

// A minimal client of the helper's socket, built on the protocol library the way the app uses it.
class TestClient {
public:
    // Connects, retrying for up to `wait` while the socket is not there yet.
    static std::optional<TestClient>
    connect(const std::string& path,
            std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

    // Connects from a socket bound to an abstract name that FakePeerInfo reads as `uid`'s, so
    // that connections of several pretend users can run at once.
    static std::optional<TestClient> connectAs(const std::string& path, uid_t uid);

    bool sendRaw(const std::string& bytes);
    bool send(const protocol::Request& request);

    // The next reply, or nullopt when the daemon closed the connection (or nothing came in time).
    std::optional<protocol::Reply>
    receive(std::chrono::milliseconds wait = std::chrono::milliseconds(5000));

    // Sends and waits for the reply.
    std::optional<protocol::Reply> call(const protocol::Request& request);

    // True when the daemon closed the connection within `wait`.
    bool closedByPeer(std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

    int fd() const { return fd_.get(); }

private:
    explicit TestClient(runtime::UniqueFd fd) : fd_(std::move(fd)) {}

    runtime::UniqueFd fd_;
    protocol::FrameReader reader_{protocol::kMaxReplyPayload};
};

// The abstract name connectAs binds for `uid` (a prefix; each socket gets its own number).
inline constexpr std::string_view kPretendUidPrefix = "velmo-test-uid-";

} // namespace velmo::helper::test
