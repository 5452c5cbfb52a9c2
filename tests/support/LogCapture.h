#pragma once

#include "runtime/Log.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velmo::test {

// Records every log message while it lives (and keeps them off the journal). The log calls its
// sink under its own lock, so threads may log into it; read `lines` once they are done, or after
// stop() when they may still be running.
class LogCapture {
public:
    LogCapture() {
        runtime::Log::setSink([this](runtime::LogLevel, std::string_view, std::string_view m) {
            lines.emplace_back(m);
        });
    }
    ~LogCapture() { stop(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Records nothing more: what was recorded stays.
    void stop() { runtime::Log::setSink({}); }

    bool contains(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<std::string> lines;
};

} // namespace velmo::test
