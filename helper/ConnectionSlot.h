#pragma once

#include "runtime/UniqueFd.h"

#include <atomic>
#include <sys/types.h>

namespace velmo::helper {

// One connection that holds a place under the server's caps, shared by the connection's thread
// and the listener. The listener may take the place back from a connection that is waiting for
// its next request while its caller has hung up (closed the socket): so a member who closes a
// connection and opens the next at once is never refused for a place that the old connection's
// thread, which a loaded machine may run only later, has not yet given back. A connection whose
// place was taken back serves nothing more; one that is serving keeps its place until it ends.
class ConnectionSlot {
public:
    ConnectionSlot(runtime::UniqueFd fd, uid_t uid);

    int fd() const { return number_; }
    uid_t uid() const { return uid_; }

    // The connection's thread. Before serving a request it has read: false once the place was
    // taken back, and then it must end.
    bool beginRequest();
    // Once the request is answered (before the reply is written): waiting for the next one.
    void endRequest();
    // As it ends, before close(): true when the place is still its own to give back.
    bool finish();
    void close() { fd_.reset(); }

    // The listener: takes the place back if the connection is waiting and its caller has hung
    // up. True when it did; the caller then gives the place back.
    bool reclaimIfAbandoned();

private:
    enum State : int { serving, waiting, reclaimed, finished };

    runtime::UniqueFd fd_; // closed by the connection's thread only
    // The descriptor's number, for the listener's look: it is closed only after the state has
    // left `waiting` for good, so a reclaim that succeeds looked at this connection.
    const int number_;
    const uid_t uid_;
    std::atomic<int> state_{serving};
};

} // namespace velmo::helper
