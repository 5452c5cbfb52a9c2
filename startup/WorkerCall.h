#pragma once

#include "runtime/Completion.h"
#include "runtime/Scheduler.h"
#include "runtime/Worker.h"

#include <functional>
#include <optional>
#include <utility>

namespace velmo::startup {

// `co_await onWorker<T>(sched, worker, job)`: runs `job` on the worker and resumes on the main
// loop with its result. The waiting coroutine keeps no copy of the completion, so a worker that
// drops the job (destroyed with it still queued) lets the coroutine go on with nothing instead of
// holding it forever.
template <class T>
typename runtime::Completion<T>::Awaiter onWorker(runtime::Scheduler& sched,
                                                  runtime::Worker& worker, std::function<T()> job) {
    runtime::Completion<T> done(sched);
    auto awaiter = done.operator co_await();
    worker.post([sched = &sched, done = std::move(done), job = std::move(job)]() mutable {
        T result = job();
        // The worker lets go of its copy here; the main loop completes it.
        sched->post([done = std::move(done), result = std::move(result)]() mutable {
            done.complete(std::move(result));
        });
    });
    return awaiter;
}

} // namespace velmo::startup
