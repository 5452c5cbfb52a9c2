#pragma once

#include "protocol/WireFormat.h"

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
        broken,  // the connection is broken; one of the handlers follows
    };
    // Queues the request.
    virtual SendResult send(const protocol::Request& request) = 0;
};

// Opens connections to the daemon.
class HelperConnector {
public:
    virtual ~HelperConnector() = default;
    // nullptr and an error description when the daemon cannot be reached or is not who it should
    // be; the caller answers at once.
    virtual std::unique_ptr<HelperConnection> connect(ConnectionHandlers handlers,
                                                      std::string& error) = 0;
};

} // namespace velmo::platform
