#pragma once

#include "platform/AppearanceSource.h"
#include "runtime/Published.h"

namespace velmo::platform {

// A look the test sets.
class FakeAppearanceSource final : public AppearanceSource {
public:
    FakeAppearanceSource(runtime::Scheduler& scheduler, bool dark = false)
        : dark_(scheduler, dark) {}

    bool isDark() const override { return dark_.get(); }
    runtime::Subscription subscribe(std::function<void(bool)> fn) override {
        return dark_.subscribe(std::move(fn));
    }
    void setDark(bool dark) { dark_.set(dark); }

private:
    runtime::Published<bool> dark_;
};

} // namespace velmo::platform
