/*
 * Converts footprint classes to and from their text names, picks an item's footprint class and
 * timing from its sampled figures, and hashes a whole StartupItem. The hash feeds each field in
 * turn through a local Hasher, whose overloads mix an optional's presence before its value and a
 * time point by its tick count.
 */
#include "startup/StartupItem.h"

#include <functional>

namespace velmo::startup {

std::string_view StartupItem::toString(Footprint f) {
    switch (f) {
    case Footprint::light:
        return "light";
    case Footprint::medium:
        return "medium";
    case Footprint::heavy:
        return "heavy";
    }
    // Reached only for a value outside the three enumerators, which then reads as light.
    return "light";
}

std::optional<StartupItem::Footprint> StartupItem::footprintFromString(std::string_view s) {
    // Inverts toString by trying each class in turn, so the two stay in step.
    for (const auto f : {Footprint::light, Footprint::medium, Footprint::heavy}) {
        if (s == toString(f)) {
            return f;
        }
    }
    return std::nullopt;
}

KnownAppInfo StartupItem::knownAppInfo(const std::optional<std::string>& bundleID,
                                       std::string_view label, std::string_view name) {
    return lookUpKnownApp(bundleID, label, name);
}

StartupItem::Footprint footprintFor(const FootprintInputs& in) {
    using Footprint = StartupItem::Footprint;
    if (!in.hasStats || !in.isRunning || !in.isEnabled) {
        return Footprint::light;
    }
    // Heaviest class checked first: 2 % and 500 MB is heavy by memory, 2 % and 100 MB medium by
    // CPU, 0.5 % and 100 MB light.
    if (in.cpuPercent >= 5.0 || in.memoryMB >= 400.0) {
        return Footprint::heavy;
    }
    if (in.memoryMB >= 150.0 || in.cpuPercent >= 1.0) {
        return Footprint::medium;
    }
    return Footprint::light;
}

StartupItem::Timing timingFor(bool registersAtLogin, bool isRunning) {
    using Timing = StartupItem::Timing;
    if (registersAtLogin) {
        return Timing::startsWithMac;
    }
    return isRunning ? Timing::runningNow : Timing::onDemand;
}

} // namespace velmo::startup

namespace {

class Hasher {
public:
    template <class T> Hasher& add(const T& v) {
        mix(std::hash<T>{}(v));
        return *this;
    }
    template <class T> Hasher& add(const std::optional<T>& v) {
        // The presence flag keeps an empty optional apart from one holding a value whose hash
        // happens to be zero.
        mix(v.has_value() ? 1 : 0);
        return v ? add(*v) : *this;
    }
    Hasher& add(const std::chrono::system_clock::time_point& t) {
        return add(t.time_since_epoch().count());
    }
    std::size_t value() const { return h_; }

private:
    // The running value is shifted into each step, so the result depends on the order in which
    // fields are added.
    void mix(std::size_t v) { h_ ^= v + 0x9e3779b97f4a7c15ULL + (h_ << 6) + (h_ >> 2); }
    std::size_t h_ = 0;
};

} // namespace

std::size_t std::hash<velmo::startup::StartupItem>::operator()(
    const velmo::startup::StartupItem& i) const noexcept {
    Hasher h;
    // Every field of the struct is added, as the defaulted operator== compares them all, so equal
    // items hash alike.
    h.add(i.id).add(i.bundleID).add(i.displayName).add(i.description).add(i.appURL);
    h.add(i.plistURL).add(i.isEnabled).add(i.footprint).add(i.isRunning).add(i.cpuPercent);
    h.add(i.memoryMB).add(i.isUserWritable).add(i.timing).add(i.source).add(i.firstSeenAt);
    h.add(i.isLeftover).add(i.isNewSinceLastVisit).add(i.installerName);
    h.add(i.runningAppBundleID).add(i.requiresConfirmation).add(i.switchedOffByKeys);
    h.add(i.entryFile);
    return h.value();
}
