#pragma once

#include "platform/ServiceRegistry.h"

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
        co_return unregisterError;
    }

    int rawStatus = kNotRegistered;
    int statusAfterRegister = kEnabled;
    std::optional<std::string> registerError;
    std::optional<std::string> unregisterError;
    std::vector<std::string> calls;
};

} // namespace velmo::platform
