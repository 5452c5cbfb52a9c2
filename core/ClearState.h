#pragma once

#include "runtime/CancelToken.h"
#include "runtime/Published.h"
#include "runtime/Task.h"

namespace velmo::core {

// The shared calm intensity (0 to 1) that softens the dial, the aurora and the edge glow after a
// Polish: the ceremony raises it to 1 and lets it ease back to 0.
class ClearState {
public:
    // One step of the ceremony: a sixtieth of a second, as whole nanoseconds.
    static constexpr runtime::Duration kStep{16'666'666};

    explicit ClearState(runtime::Scheduler& scheduler);
    ClearState(const ClearState&) = delete;
    ClearState& operator=(const ClearState&) = delete;

    runtime::Published<double> calmIntensity;

    // Cancels a running ceremony, then rises from the current value to 1 over `riseSeconds` and
    // falls to 0 over `fallSeconds`, in ease-in-out steps of a sixtieth of a second.
    void startCeremony(double riseSeconds, double fallSeconds);

    // Steps of one phase: whole sixtieths of the duration, at least one.
    static long stepCount(double seconds);
    // Ease-in-out (quadratic) of t in [0, 1].
    static double ease(double t);

private:
    static runtime::Task<> runCeremony(ClearState* self, runtime::CancelToken alive,
                                       runtime::CancelToken ceremony, double rise, double fall);
    static runtime::Task<bool> runPhase(ClearState* self, runtime::CancelToken alive,
                                        runtime::CancelToken ceremony, double target,
                                        double seconds);

    runtime::Scheduler* sched_;
    std::optional<runtime::CancelSource> ceremony_;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::core
