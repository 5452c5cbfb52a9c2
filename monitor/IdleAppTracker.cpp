#include "monitor/IdleAppTracker.h"

#include "monitor/SampleTime.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace velmo::monitor {
namespace {

double secondsSinceEpoch(runtime::WallTime t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// A stored number of seconds since 1970, when it is one a date can hold.
std::optional<runtime::WallTime> dateFromSeconds(double seconds) {
    constexpr double limit = 250.0 * 365 * 24 * 3600;
    if (!std::isfinite(seconds) || std::fabs(seconds) > limit) {
        return std::nullopt;
    }
    return runtime::WallTime{} + std::chrono::duration_cast<runtime::WallTime::duration>(
                                     std::chrono::duration<double>(seconds));
}

} // namespace

IdleAppTracker::IdleAppTracker(runtime::Scheduler& scheduler,
                               platform::RunningAppRegistry& registry,
                               runtime::UserDefaults& defaults)
    : sched_(scheduler), registry_(registry), defaults_(defaults) {
    load();
    seedRunningApps();
    observer_ = registry_.observe([this](const platform::AppEvent& event) {
        const bool used = event.kind == platform::AppEventKind::launched ||
                          event.kind == platform::AppEventKind::activated;
        if (used && !event.app.bundleIdentifier.empty()) {
            recordActivation(event.app.bundleIdentifier);
        }
    });
}

IdleAppTracker::~IdleAppTracker() {
    if (saveDebounce_.pending()) {
        saveDebounce_.cancel();
        save();
    }
}

void IdleAppTracker::load() {
    map_.clear();
    const auto stored = defaults_.dictionary(defaultsKey);
    if (!stored) {
        return;
    }
    for (const auto& [id, value] : *stored) {
        if (const auto* date = value.as<runtime::DefaultsDate>()) {
            map_[id] = runtime::WallTime(*date);
        } else if (const auto* whole = value.as<std::int64_t>()) {
            if (const auto t = dateFromSeconds(static_cast<double>(*whole))) {
                map_[id] = *t;
            }
        } else if (const auto* real = value.as<double>()) {
            if (const auto t = dateFromSeconds(*real)) {
                map_[id] = *t;
            }
        }
    }
}

void IdleAppTracker::seedRunningApps() {
    const auto now = sched_.wallNow();
    bool added = false;
    for (const auto& app : registry_.runningApplications()) {
        if (!app.bundleIdentifier.empty() && map_.emplace(app.bundleIdentifier, now).second) {
            added = true;
        }
    }
    if (added) {
        pruneIfNeeded();
        scheduleSave();
    }
}

void IdleAppTracker::recordActivation(const std::string& bundleIdentifier) {
    if (bundleIdentifier.empty()) {
        return;
    }
    map_[bundleIdentifier] = sched_.wallNow();
    pruneIfNeeded();
    scheduleSave();
}

void IdleAppTracker::pruneIfNeeded() {
    if (map_.size() <= maxEntries) {
        return;
    }
    std::vector<std::pair<runtime::WallTime, std::string>> byDate;
    byDate.reserve(map_.size());
    for (const auto& [id, when] : map_) {
        byDate.emplace_back(when, id);
    }
    const auto excess = static_cast<std::ptrdiff_t>(map_.size() - maxEntries);
    std::nth_element(byDate.begin(), byDate.begin() + excess - 1, byDate.end());
    for (auto it = byDate.begin(); it != byDate.begin() + excess; ++it) {
        map_.erase(it->second);
    }
}

void IdleAppTracker::scheduleSave() {
    saveDebounce_ = sched_.after(saveDelay, [this] { save(); });
}

void IdleAppTracker::save() {
    runtime::DefaultsDictionary dict;
    for (const auto& [id, when] : map_) {
        dict.emplace(id, runtime::DefaultsValue(std::chrono::floor<std::chrono::seconds>(when)));
    }
    defaults_.set(defaultsKey, runtime::DefaultsValue(std::move(dict)));
}

std::vector<IdleApp> IdleAppTracker::idleApps(std::int64_t thresholdMinutes) const {
    // Without a window list nothing is ever activated: every app would look idle in time.
    if (!registry_.hasWindowList()) {
        return {};
    }
    // A threshold longer than a century, or below zero, is a broken setting, not an instruction.
    constexpr std::int64_t longest = 100LL * 366 * 24 * 60;
    const auto minutes = std::clamp<std::int64_t>(thresholdMinutes, 0, longest);
    const auto cutoff = sched_.wallNow() - std::chrono::minutes(minutes);
    const auto frontmost = registry_.frontmostApplication();

    std::vector<IdleApp> out;
    std::set<std::string> seen;
    for (const auto& app : registry_.runningApplications()) {
        if (app.bundleIdentifier.empty() || app.bundleIdentifier == platform::ownBundleIdentifier ||
            (frontmost && frontmost->bundleIdentifier == app.bundleIdentifier) ||
            app.activationPolicy != platform::ActivationPolicy::regular ||
            !seen.insert(app.bundleIdentifier).second) {
            continue;
        }
        runtime::WallTime last = distantPast;
        if (const auto it = map_.find(app.bundleIdentifier); it != map_.end()) {
            last = it->second;
        } else if (app.launchDate) {
            last = *app.launchDate;
        }
        if (last < cutoff) {
            IdleApp idle;
            idle.id = app.pid;
            idle.pid = app.pid;
            idle.bundleIdentifier = app.bundleIdentifier;
            idle.displayName = app.localizedName.empty() ? app.bundleIdentifier : app.localizedName;
            idle.icon = app.icon;
            idle.lastActivated = last;
            idle.idleFor = secondsSinceEpoch(sched_.wallNow()) - secondsSinceEpoch(last);
            out.push_back(std::move(idle));
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const IdleApp& a, const IdleApp& b) { return a.idleFor > b.idleFor; });
    return out;
}

} // namespace velmo::monitor
