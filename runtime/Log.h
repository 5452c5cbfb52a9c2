#pragma once

#include <functional>
#include <string_view>

namespace velmo::runtime {

enum class LogLevel { debug, info, warning, error };

// The one logging facade. Messages go to journald with the program's identifier and the
// component's category as structured fields, or to stderr where no journal listens.
// Plain C++ so the daemon can use it without Qt.
class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view category, std::string_view message)>;

    // Called once by each program's main before anything logs.
    static void setIdentifier(std::string_view identifier);

    static void debug(std::string_view category, std::string_view message);
    static void info(std::string_view category, std::string_view message);
    static void warning(std::string_view category, std::string_view message);
    static void error(std::string_view category, std::string_view message);
    static void write(LogLevel level, std::string_view category, std::string_view message);

    // Replaces where messages go (tests capture them); an empty sink restores the default.
    // Returns the sink that was in place.
    static Sink setSink(Sink sink);
};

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
