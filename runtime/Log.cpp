#include "runtime/Log.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <systemd/sd-journal.h>

namespace velmo::runtime {
namespace {

struct LogState {
    std::mutex mutex;
    std::string identifier = "velmo";
    Log::Sink sink;
    int journal = -1; // -1 unknown, 0 absent, 1 present
};

LogState& state() {
    static LogState s;
    return s;
}

int priorityOf(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return LOG_DEBUG;
    case LogLevel::info:
        return LOG_INFO;
    case LogLevel::warning:
        return LOG_WARNING;
    case LogLevel::error:
        return LOG_ERR;
    }
    return LOG_INFO;
}

const char* nameOf(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return "debug";
    case LogLevel::info:
        return "info";
    case LogLevel::warning:
        return "warning";
    case LogLevel::error:
        return "error";
    }
    return "info";
}

bool journalPresent(LogState& s) {
    if (s.journal < 0) {
        struct stat st {};
        s.journal = ::stat("/run/systemd/journal/socket", &st) == 0 ? 1 : 0;
    }
    return s.journal == 1;
}

} // namespace

void Log::setIdentifier(std::string_view identifier) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.identifier = identifier;
}

void Log::debug(std::string_view c, std::string_view m) {
    write(LogLevel::debug, c, m);
}
void Log::info(std::string_view c, std::string_view m) {
    write(LogLevel::info, c, m);
}
void Log::warning(std::string_view c, std::string_view m) {
    write(LogLevel::warning, c, m);
}
void Log::error(std::string_view c, std::string_view m) {
    write(LogLevel::error, c, m);
}

void Log::write(LogLevel level, std::string_view category, std::string_view message) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.sink) {
        s.sink(level, category, message);
        return;
    }
    const int cl = static_cast<int>(category.size());
    const int ml = static_cast<int>(message.size());
    if (journalPresent(s)) {
        sd_journal_send("MESSAGE=%.*s", ml, message.data(), "PRIORITY=%d", priorityOf(level),
                        "SYSLOG_IDENTIFIER=%s", s.identifier.c_str(), "VELMO_CATEGORY=%.*s", cl,
                        category.data(), nullptr);
        return;
    }
    std::fprintf(stderr, "%s[%.*s] %s: %.*s\n", s.identifier.c_str(), cl, category.data(),
                 nameOf(level), ml, message.data());
}

Log::Sink Log::setSink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    Sink old = std::move(s.sink);
    s.sink = std::move(sink);
    return old;
}

} // namespace velmo::runtime
