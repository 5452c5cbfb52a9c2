#include "helper/ChangeLog.h"

namespace velmo::helper {
namespace {

thread_local runtime::LogGate* changeBudget = nullptr;

// `gate` in place of whatever gate holds the client's other lines.
void write(runtime::LogLevel level, const PeerCredentials& caller, std::string_view what,
           runtime::LogGate* gate) {
    const runtime::LogGateScope scope(gate);
    std::string line(what);
    line += " (by ";
    line += describeCaller(caller);
    line += ")";
    runtime::Log::write(level, runtime::logcat::helper, line);
}

} // namespace

std::string describeCaller(const PeerCredentials& caller) {
    return "uid " + std::to_string(caller.uid) + " pid " + std::to_string(caller.pid);
}

void logChange(const PeerCredentials& caller, std::string_view what) {
    write(runtime::LogLevel::info, caller, what, nullptr);
}

void logChangeError(const PeerCredentials& caller, std::string_view what) {
    write(runtime::LogLevel::error, caller, what, nullptr);
}

void logRepeatableChange(const PeerCredentials& caller, std::string_view what) {
    write(runtime::LogLevel::info, caller, what, changeBudget);
}

ChangeLineScope::ChangeLineScope(runtime::LogGate* budget) : previous_(changeBudget) {
    changeBudget = budget;
}

ChangeLineScope::~ChangeLineScope() {
    changeBudget = previous_;
}

} // namespace velmo::helper
