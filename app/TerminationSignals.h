#pragma once

#include "runtime/UniqueFd.h"

#include <functional>
#include <memory>

class QSocketNotifier;

namespace velmo::app {

// SIGTERM and SIGINT as a call on the main loop: the handler only writes a byte to a socket pair
// whose other end the loop watches. One instance at a time; the previous handlers come back when
// it goes.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    void setHandler(std::function<void()> onSignal) { onSignal_ = std::move(onSignal); }
    bool installed() const { return notifier_ != nullptr; }

private:
    std::function<void()> onSignal_;
    runtime::UniqueFd readEnd_;
    runtime::UniqueFd writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace velmo::app
