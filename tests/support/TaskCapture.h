#pragma once

#include "runtime/Task.h"

#include <optional>

namespace velmo::test {

// Starts `task` and stores its result in `out` when it ends; the caller keeps `out` alive until
// then (advance the scheduler far enough before the test returns).
template <class T> runtime::Task<> capture(runtime::Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

// Starts `task` and sets `done` when it ends.
inline runtime::Task<> markDone(runtime::Task<> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

} // namespace velmo::test
