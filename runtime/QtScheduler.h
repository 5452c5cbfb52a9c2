#pragma once

#include "runtime/Scheduler.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <map>

namespace velmo::runtime {

// The real scheduler on the Qt main loop. Deadlines are absolute steady-clock times; one precise
// timer is armed for the earliest, rounded up to whole milliseconds (all Qt 6.4 timers take), and
// re-armed when it wakes early, so work never runs before it is due.
class QtScheduler final : public QObject, public Scheduler {
public:
    explicit QtScheduler(QObject* parent = nullptr);
    ~QtScheduler() override;

    SteadyTime now() const override;
    WallTime wallNow() const override;
    int localHour() const override;
    void post(std::function<void()> fn) override;
    Cancellable after(Duration d, std::function<void()> fn) override;

private:
    void runDue();
    void arm();

    using Key = std::pair<SteadyTime, std::uint64_t>;
    std::map<Key, std::shared_ptr<detail::TimerEntry>> queue_;
    std::uint64_t seq_ = 0;
    QTimer timer_;
};

} // namespace velmo::runtime
