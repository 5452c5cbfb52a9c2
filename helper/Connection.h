#pragma once

#include "helper/ClientVerifier.h"
#include "helper/ConnectionSlot.h"
#include "helper/HelperService.h"
#include "helper/PeerInfo.h"
#include "helper/ServerLimits.h"

#include <string>

namespace velmo::helper {

// What a connection needs of the server that admitted it. The server outlives every connection
// it serves; each call may come from any connection's thread.
class ConnectionHost {
public:
    virtual const ClientVerifier& verifier() const = 0;
    virtual HelperService& service() = 0;
    virtual const ServerLimits& limits() const = 0;
    // An event that becomes readable, and stays so, once the server stops; and the flag set
    // before it is written.
    virtual int stopEvent() const = 0;
    virtual bool stopping() const = 0;
    // Logs a refused caller, under the limit of the calling thread's log gate.
    virtual void refuse(const std::string& why) = 0;
    // True once the server's executable was replaced; the server is then stopping.
    virtual bool executableReplaced() = 0;

protected:
    ~ConnectionHost() = default;
};

// One connection whose caller passed every check: requests in and replies out, one at a time,
// until the peer goes, misbehaves, leaves the group, stays silent too long after an answer or
// outlives its connection's lifetime, or the server stops. Lives on the connection's own thread;
// what it logs passes that thread's gate.
class Connection {
public:
    Connection(ConnectionSlot& slot, const PeerCredentials& peer, ConnectionHost& host);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Returns when the connection is to close; the place and the descriptor stay the caller's to
    // give back.
    void serve();

private:
    enum class Next { readMore, close };

    Next answer(const std::string& payload);

    ConnectionSlot& slot_;
    const PeerCredentials peer_;
    ConnectionHost& host_;
};

} // namespace velmo::helper
