#pragma once

#include "runtime/QtScheduler.h"

#include <atomic>

namespace velmo::test {

// The real scheduler, counting the work posted to it that has not run yet. Every coroutine let
// go by its owner's end goes on in posted work, so a test can wait until none is left before
// what that work leans on goes.
class CountingScheduler final : public runtime::Scheduler {
public:
    runtime::SteadyTime now() const override { return inner_.now(); }
    runtime::WallTime wallNow() const override { return inner_.wallNow(); }
    int localHour() const override { return inner_.localHour(); }
    void post(std::function<void()> fn) override {
        ++waiting_;
        inner_.post([this, fn = std::move(fn)] {
            fn();
            --waiting_; // after anything `fn` posted was counted
        });
    }
    runtime::Cancellable after(runtime::Duration d, std::function<void()> fn) override {
        return inner_.after(d, std::move(fn));
    }

    // No posted work waits to run.
    bool idle() const { return waiting_ == 0; }

private:
    runtime::QtScheduler inner_;
    std::atomic<int> waiting_{0};
};

} // namespace velmo::test
