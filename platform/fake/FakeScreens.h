#pragma once

#include "platform/EventStream.h"
#include "platform/Screens.h"

namespace velmo::platform {

// One screen of 1440 × 900 with a 28-pixel panel on top unless a test sets another (or none).
class FakeScreens final : public Screens {
public:
    explicit FakeScreens(runtime::Scheduler& scheduler) : changes_(scheduler) {}

    std::optional<ScreenInfo> current() override { return screen; }
    runtime::Subscription observe(std::function<void()> changed) override {
        return changes_.observe([fn = std::move(changed)](const bool&) { fn(); });
    }
    // As the toolkit would after a change to `screen`.
    void announceChange() { changes_.publish(true); }

    std::optional<ScreenInfo> screen =
        ScreenInfo{QRect(0, 0, 1440, 900), QRect(0, 28, 1440, 872), 1.0};

private:
    EventStream<bool> changes_;
};

} // namespace velmo::platform
