#include "startup/EntryChangeQueue.h"

#include <algorithm>

namespace velmo::startup {

namespace {

bool opposite(EntryChangeQueue::Kind a, EntryChangeQueue::Kind b) {
    using Kind = EntryChangeQueue::Kind;
    return (a == Kind::pause && b == Kind::enable) || (a == Kind::enable && b == Kind::pause);
}

} // namespace

std::shared_ptr<EntryChangeQueue::Change> EntryChangeQueue::add(Kind kind, const std::string& path,
                                                                std::uint64_t serial,
                                                                std::shared_ptr<Change> undoes) {
    auto& queue = queues_[path];
    const std::shared_ptr<Change> last = queue.empty() ? nullptr : queue.back();
    if (last && opposite(last->kind, kind) && !last->moveSent && !last->calledOff &&
        (!undoes || undoes == last)) {
        last->calledOff = true;
        return nullptr;
    }
    auto change = std::make_shared<Change>(sched_, kind, path);
    change->serial = serial;
    change->firstInLine = !last;
    change->before = last;
    change->undoes = std::move(undoes);
    if (!change->undoes && kind == Kind::enable && last && last->kind == Kind::pause) {
        change->undoes = last;
    }
    queue.push_back(change);
    return change;
}

std::shared_ptr<EntryChangeQueue::Change> EntryChangeQueue::pause(const std::string& path,
                                                                  std::uint64_t serial) const {
    const auto it = queues_.find(path);
    if (it == queues_.end() || serial == 0) {
        return nullptr;
    }
    for (const auto& change : it->second) {
        if (change->kind == Kind::pause && change->serial == serial) {
            return change;
        }
    }
    return nullptr;
}

bool EntryChangeQueue::followed(const Change& change) const {
    const auto it = queues_.find(change.path);
    return it != queues_.end() && !it->second.empty() && it->second.back().get() != &change;
}

void EntryChangeQueue::finish(const std::shared_ptr<Change>& change, Outcome outcome) {
    change->outcome = outcome;
    change->before.reset();
    if (const auto it = queues_.find(change->path); it != queues_.end()) {
        auto& queue = it->second;
        queue.erase(std::remove(queue.begin(), queue.end(), change), queue.end());
        if (queue.empty()) {
            queues_.erase(it);
        }
    }
    change->done.complete();
}

} // namespace velmo::startup
