#include "helper/ConnectionSlot.h"

#include <poll.h>
#include <utility>

namespace velmo::helper {

ConnectionSlot::ConnectionSlot(runtime::UniqueFd fd, uid_t uid)
    : fd_(std::move(fd)), number_(fd_.get()), uid_(uid) {}

bool ConnectionSlot::beginRequest() {
    int expected = waiting;
    return state_.compare_exchange_strong(expected, serving) || expected == serving;
}

void ConnectionSlot::endRequest() {
    int expected = serving;
    state_.compare_exchange_strong(expected, waiting);
}

bool ConnectionSlot::finish() {
    return state_.exchange(finished) != reclaimed;
}

bool ConnectionSlot::reclaimIfAbandoned() {
    if (state_.load() != waiting) {
        return false;
    }
    // POLLHUP: the caller closed its end (or shut both directions), so it can neither send
    // another request nor read a reply.
    pollfd p{number_, 0, 0};
    if (::poll(&p, 1, 0) != 1 || (p.revents & (POLLHUP | POLLERR)) == 0) {
        return false;
    }
    int expected = waiting;
    return state_.compare_exchange_strong(expected, reclaimed);
}

} // namespace velmo::helper
