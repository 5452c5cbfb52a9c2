#pragma once

#include "platform/ServiceRegistry.h"

#include <functional>
#include <string>
#include <vector>

namespace velmo::platform {

// Scripted registration: a settable status, scripted failures, and a record of every call.
class FakeServiceRegistry final : public ServiceRegistry {
public:
    int status() override {
        calls.emplace_back("status");
        return rawStatus;
    }
    std::optional<std::string> registerService() override {
        calls.emplace_back("register");
        if (!registerError) {
            rawStatus = statusAfterRegister;
        }
        return registerError;
    }
    runtime::Task<std::optional<std::string>> unregisterService() override {
        calls.emplace_back("unregister");
        if (onUnregister) {
            onUnregister();
        }
        co_return unregisterError;
    }

    int rawStatus = kNotRegistered;
    int statusAfterRegister = kEnabled;
    std::optional<std::string> registerError;
    std::optional<std::string> unregisterError;
    // Runs inside each unregister, to look at its caller's state at that moment.
    std::function<void()> onUnregister;
    std::vector<std::string> calls;
};

} // namespace velmo::platform
