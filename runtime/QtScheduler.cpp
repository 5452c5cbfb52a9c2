#include "runtime/QtScheduler.h"

#include <QMetaObject>
#include <ctime>

namespace velmo::runtime {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { runDue(); });
}

QtScheduler::~QtScheduler() = default;

SteadyTime QtScheduler::now() const {
    return std::chrono::steady_clock::now();
}

WallTime QtScheduler::wallNow() const {
    return std::chrono::system_clock::now();
}

int QtScheduler::localHour() const {
    const std::time_t t = std::chrono::system_clock::to_time_t(wallNow());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_hour;
}

void QtScheduler::post(std::function<void()> fn) {
    // A queued call is an event posted to this object's thread, which Qt allows from any thread.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

Cancellable QtScheduler::after(Duration d, std::function<void()> fn) {
    auto e = std::make_shared<detail::TimerEntry>();
    e->fn = std::move(fn);
    if (d < Duration::zero()) {
        d = Duration::zero();
    }
    queue_.emplace(Key{now() + d, seq_++}, e);
    arm();
    return Cancellable(e);
}

void QtScheduler::runDue() {
    // Only what is due at the start of this pass runs now; work it schedules waits for the timer.
    const SteadyTime t = now();
    while (!queue_.empty() && queue_.begin()->first.first <= t) {
        auto entry = std::move(queue_.begin()->second);
        queue_.erase(queue_.begin());
        if (entry->cancelled || !entry->fn) {
            continue;
        }
        auto fn = std::move(entry->fn);
        entry->fn = nullptr;
        fn();
    }
    arm();
}

void QtScheduler::arm() {
    // Drop cancelled entries at the front so they never keep the timer awake.
    while (!queue_.empty() && (queue_.begin()->second->cancelled || !queue_.begin()->second->fn)) {
        queue_.erase(queue_.begin());
    }
    if (queue_.empty()) {
        timer_.stop();
        return;
    }
    const auto remaining = queue_.begin()->first.first - now();
    const auto ms = remaining <= Duration::zero()
                        ? 0
                        : std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    timer_.start(static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000)));
}

} // namespace velmo::runtime
