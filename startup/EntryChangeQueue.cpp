#include "startup/EntryChangeQueue.h"

#include <algorithm>

namespace velmo::startup {

namespace {

using Change = EntryChangeQueue::Change;
using Queue = std::deque<std::shared_ptr<Change>>;

bool opposite(EntryChangeQueue::Kind a, EntryChangeQueue::Kind b) {
    using Kind = EntryChangeQueue::Kind;
    return (a == Kind::pause && b == Kind::enable) || (a == Kind::enable && b == Kind::pause);
}

// How the entry stands once `change` has gone as asked.
std::optional<bool> enabledAfter(const Change& change) {
    using Kind = EntryChangeQueue::Kind;
    if (change.calledOff) {
        return change.enabledBefore;
    }
    if (change.kind == Kind::pause || change.kind == Kind::enable) {
        return change.kind == Kind::enable;
    }
    return std::nullopt;
}

// Nothing before `change` will move anything: what its turn finds is the disk as it is now, not
// what a change on its way (whose answer may never come) was meant to leave.
bool restsOnDisk(const Queue& queue, const Change& change) {
    for (const auto& earlier : queue) {
        if (earlier.get() == &change) {
            return true;
        }
        if (!earlier->calledOff) {
            return false;
        }
    }
    return true;
}

std::string_view fileNameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<std::shared_ptr<Change>> EntryChangeQueue::besideLast(const std::string& path) const {
    std::vector<std::shared_ptr<Change>> found;
    for (const auto& [other, queue] : queues_) {
        if (other != path && !queue.empty() && fileNameOf(other) == fileNameOf(path)) {
            found.push_back(queue.back());
        }
    }
    return found;
}

bool EntryChangeQueue::besideAskedSince(const std::string& path, const Change& change) const {
    const auto& waited = change.besideBefore;
    const auto beside = besideLast(path);
    return std::any_of(beside.begin(), beside.end(), [&](const auto& other) {
        return std::find(waited.begin(), waited.end(), other) == waited.end();
    });
}

std::shared_ptr<Change> EntryChangeQueue::add(Kind kind, const std::string& path,
                                              std::uint64_t serial, std::shared_ptr<Change> undoes,
                                              std::optional<bool> shownEnabled) {
    auto& queue = queues_[path];
    const std::shared_ptr<Change> last = queue.empty() ? nullptr : queue.back();
    // Calling the last one off leaves the entry as it stood before it: only right when that is
    // what this change would leave. A repeated change before it, one on its way whose answer may
    // never come, or a change of another folder's copy asked since (which may bring back a copy
    // a login reads first, and cannot be waited for by a change it waits for) keeps this one in
    // line instead.
    if (last && opposite(last->kind, kind) && !last->moveSent && !last->calledOff &&
        (!undoes || undoes == last) && restsOnDisk(queue, *last) &&
        last->enabledBefore == std::optional<bool>(kind == Kind::enable) &&
        !besideAskedSince(path, *last)) {
        last->calledOff = true;
        return nullptr;
    }
    auto change = std::make_shared<Change>(sched_, kind, path);
    change->serial = serial;
    change->before = last;
    change->besideBefore = besideLast(path);
    change->firstInLine = !last && change->besideBefore.empty();
    change->enabledBefore = last ? enabledAfter(*last) : shownEnabled;
    if (!undoes && kind == Kind::enable && last && last->kind == Kind::pause) {
        undoes = last;
    }
    // A pause that moved nothing leaves nothing to bring back only when it found the entry
    // enabled, as its row showed it; after another change it may have found the entry paused
    // already, and the Enable must still bring it back.
    if (undoes &&
        (!restsOnDisk(queue, *undoes) || undoes->enabledBefore != std::optional<bool>(true))) {
        undoes.reset();
    }
    change->undoes = std::move(undoes);
    queue.push_back(change);
    return change;
}

std::shared_ptr<Change> EntryChangeQueue::find(Kind kind, const std::string& path,
                                               std::uint64_t serial) const {
    const auto it = queues_.find(path);
    if (it == queues_.end() || serial == 0) {
        return nullptr;
    }
    for (const auto& change : it->second) {
        if (change->kind == kind && change->serial == serial) {
            return change;
        }
    }
    return nullptr;
}

bool EntryChangeQueue::followed(const Change& change) const {
    const auto it = queues_.find(change.path);
    if (it == queues_.end()) {
        return false;
    }
    const auto& queue = it->second;
    const auto self = std::find_if(queue.begin(), queue.end(),
                                   [&](const auto& queued) { return queued.get() == &change; });
    // Called off, a later change moves nothing and has no word of its own.
    return std::any_of(self == queue.end() ? queue.begin() : std::next(self), queue.end(),
                       [](const auto& later) { return !later->calledOff; });
}

void EntryChangeQueue::finish(const std::shared_ptr<Change>& change, Outcome outcome) {
    change->outcome = outcome;
    change->before.reset();
    change->besideBefore.clear();
    if (const auto it = queues_.find(change->path); it != queues_.end()) {
        auto& queue = it->second;
        const auto self = std::find(queue.begin(), queue.end(), change);
        // A change that did not surely go as asked leaves the entry not known to the one after
        // it, which may find it as it stood before (a pause after an Enable whose daemon died
        // finds it paused still, and its undo must bring it back).
        if (self != queue.end() && std::next(self) != queue.end() && !change->calledOff &&
            outcome != Outcome::moved) {
            (*std::next(self))->enabledBefore = std::nullopt;
        }
        queue.erase(std::remove(queue.begin(), queue.end(), change), queue.end());
        if (queue.empty()) {
            queues_.erase(it);
        }
    }
    change->done.complete();
}

} // namespace velmo::startup
