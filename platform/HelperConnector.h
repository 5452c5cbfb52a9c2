#pragma once

#include "protocol/WireFormat.h"
#include "runtime/Task.h"

#include <functional>
#include <memory>
#include <string>

namespace velmo::platform {

// What a connection reports. Every handler runs on the main loop, never inside send().
struct ConnectionHandlers {
    std::function<void(protocol::Reply)> onReply;
    // The daemon went away (closed the socket, crashed, restarted).
    std::function<void()> onInterrupted;
    // The connection broke the protocol (a malformed or oversized reply) and was closed.
    std::function<void()> onInvalidated;
};

// One open connection to the daemon. Requests may overlap; replies come back matched by id.
class HelperConnection {
public:
    virtual ~HelperConnection() = default;
    enum class SendResult {
        sent,
        invalid, // an argument that cannot go on the wire; nothing was sent, the connection is fine
        // The connection is broken and the request did not leave whole, so the daemon cannot
        // have acted on it; one of the handlers follows.
        broken,
    };
    // Queues the request.
    virtual SendResult send(const protocol::Request& request) = 0;
};

struct ConnectResult {
    // nullptr when the daemon cannot be reached or is not who it should be.
    std::unique_ptr<HelperConnection> connection;
    std::string error; // then, what failed
};

// Opens connections to the daemon, never waiting on the main thread: a connect that must wait for
// room in the daemon's queue ends on a later pass. The result reaches the caller on the main loop.
class HelperConnector {
public:
    virtual ~HelperConnector() = default;
    virtual runtime::Task<ConnectResult> connect(ConnectionHandlers handlers) = 0;
};

} // namespace velmo::platform
