#include "helper/ChangeLog.h"

#include "runtime/Log.h"

namespace velmo::helper {
namespace {

void write(runtime::LogLevel level, const PeerCredentials& caller, std::string_view what) {
    const runtime::LogGateScope ungated(nullptr);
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
    write(runtime::LogLevel::info, caller, what);
}

void logChangeError(const PeerCredentials& caller, std::string_view what) {
    write(runtime::LogLevel::error, caller, what);
}

} // namespace velmo::helper
