#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::runtime {

enum class LogLevel { debug, info, warning, error };

// The one logging facade. Plain C++ and free of any journal library, so the daemon can use it
// without Qt and without the libraries a journal client brings into a root process. Where the
// lines go is the program's choice: the app sends them to the journal (JournalLog.h); anything
// that chooses nothing, the daemon among them, writes them to stderr in the form systemd's
// journal reads for a service (see priorityLines).
class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view category, std::string_view message)>;

    static void debug(std::string_view category, std::string_view message);
    static void info(std::string_view category, std::string_view message);
    static void warning(std::string_view category, std::string_view message);
    static void error(std::string_view category, std::string_view message);
    static void write(LogLevel level, std::string_view category, std::string_view message);

    // Where the program's lines go, set once by its main before anything logs; an empty output
    // restores stderr.
    static void setOutput(Sink output);

    // Replaces where messages go (tests capture them); an empty sink restores the output.
    // Returns the sink that was in place.
    static Sink setSink(Sink sink);
};

// Decides which lines reach the log, for lines that others can cause at will (the daemon's
// clients): it may hold some back, and add a line of its own that counts them.
class LogGate {
public:
    virtual ~LogGate() = default;
    // The lines to write in place of `line`; none while it holds lines back.
    virtual std::vector<std::string> admit(std::string line) = 0;
};

// While it lives, every line this thread writes passes `gate` first; nullptr lets this thread's
// lines through ungated (a line that must never be held back). Scopes nest.
class LogGateScope {
public:
    explicit LogGateScope(LogGate* gate);
    ~LogGateScope();
    LogGateScope(const LogGateScope&) = delete;
    LogGateScope& operator=(const LogGateScope&) = delete;

private:
    LogGate* previous_;
};

// A message as stderr lines that systemd's journal reads for a service: each line starts with
// the syslog priority in angle brackets, which the journal takes as the line's priority, then the
// category in brackets ("<6>[helper] ping\n"). A message of several lines gives several such
// lines, so none of them loses its priority or category.
std::string priorityLines(LogLevel level, std::string_view category, std::string_view message);

// The syslog priority of a level (LOG_INFO for info).
int syslogPriority(LogLevel level);

// Text from outside (a client's executable path), safe to put in a log line: control characters,
// DEL and the backslash become escapes ("\n", "\x1b", "\\"), so it can neither start a line of
// its own nor pass for one.
std::string escapeForLog(std::string_view text);

// Categories of the app's components; the daemon uses "helper".
namespace logcat {
inline constexpr std::string_view app = "app";
inline constexpr std::string_view defaults = "defaults";
inline constexpr std::string_view helperClient = "helper-client";
inline constexpr std::string_view loginItem = "loginitem";
inline constexpr std::string_view nudge = "nudge";
inline constexpr std::string_view hotkey = "hotkey";
inline constexpr std::string_view quitter = "quitter";
inline constexpr std::string_view audioDetector = "audio-detector";
inline constexpr std::string_view celebrate = "celebrate";
inline constexpr std::string_view popover = "popover";
inline constexpr std::string_view crashReporter = "crash-reporter";
inline constexpr std::string_view diagnostics = "diagnostics";
inline constexpr std::string_view helper = "helper";
} // namespace logcat

} // namespace velmo::runtime
