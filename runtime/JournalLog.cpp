#include "runtime/JournalLog.h"

#include <cstdio>
#include <sys/stat.h>
#include <systemd/sd-journal.h>

namespace velmo::runtime {
namespace {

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

bool journalPresent() {
    struct stat st {};
    return ::stat("/run/systemd/journal/socket", &st) == 0;
}

} // namespace

Log::Sink journalOutput(std::string identifier) {
    // Looked for once: a journal that comes or goes while the app runs is not followed.
    const bool journal = journalPresent();
    return [identifier = std::move(identifier), journal](LogLevel level, std::string_view category,
                                                         std::string_view message) {
        const int cl = static_cast<int>(category.size());
        const int ml = static_cast<int>(message.size());
        if (journal) {
            sd_journal_send("MESSAGE=%.*s", ml, message.data(), "PRIORITY=%d",
                            syslogPriority(level), "SYSLOG_IDENTIFIER=%s", identifier.c_str(),
                            "VELMO_CATEGORY=%.*s", cl, category.data(), nullptr);
            return;
        }
        std::fprintf(stderr, "%s[%.*s] %s: %.*s\n", identifier.c_str(), cl, category.data(),
                     nameOf(level), ml, message.data());
    };
}

} // namespace velmo::runtime
