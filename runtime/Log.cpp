#include "runtime/Log.h"

#include <cerrno>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

namespace velmo::runtime {
namespace {

struct LogState {
    std::mutex mutex;
    Log::Sink sink;
    Log::Sink output;
};

LogState& state() {
    static LogState s;
    return s;
}

thread_local LogGate* currentGate = nullptr;

// One write for the whole text where the kernel takes it, so lines from several threads never
// interleave inside a line.
void writeToStderr(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void emit(LogLevel level, std::string_view category, std::string_view message) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.sink) {
        s.sink(level, category, message);
    } else if (s.output) {
        s.output(level, category, message);
    } else {
        writeToStderr(priorityLines(level, category, message));
    }
}

} // namespace

int syslogPriority(LogLevel level) {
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

std::string priorityLines(LogLevel level, std::string_view category, std::string_view message) {
    // Appended piece by piece: GCC 12 at -O3 misreads `"<" + std::string` as an overlapping copy.
    std::string prefix = "<";
    prefix += std::to_string(syslogPriority(level));
    prefix += ">[";
    prefix += category;
    prefix += "] ";
    std::string out;
    do {
        const auto end = message.find('\n');
        out += prefix;
        out += message.substr(0, end);
        out += '\n';
        message.remove_prefix(end == std::string_view::npos ? message.size() : end + 1);
    } while (!message.empty());
    return out;
}

std::string escapeForLog(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

LogGateScope::LogGateScope(LogGate* gate) : previous_(currentGate) {
    currentGate = gate;
}

LogGateScope::~LogGateScope() {
    currentGate = previous_;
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
    if (currentGate == nullptr) {
        emit(level, category, message);
        return;
    }
    // The gate keeps its own count; it is asked outside the log's lock.
    for (const auto& line : currentGate->admit(std::string(message))) {
        emit(level, category, line);
    }
}

void Log::setOutput(Sink output) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.output = std::move(output);
}

Log::Sink Log::setSink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    Sink old = std::move(s.sink);
    s.sink = std::move(sink);
    return old;
}

} // namespace velmo::runtime
