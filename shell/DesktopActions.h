#pragma once

#include "runtime/CancelToken.h"
#include "runtime/Scheduler.h"
#include "runtime/Task.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo::platform {
class Desktop;
class ProcessRunner;
class RunningAppRegistry;
} // namespace velmo::platform

namespace velmo::shell {

// A program of the desktop's own, by absolute path.
struct DesktopCommand {
    std::string program;
    std::vector<std::string> arguments;
    bool operator==(const DesktopCommand&) const = default;
};

// The menu's errands to the desktop: restarting the panel and the file manager, opening the
// desktop's startup-applications settings, the About box. Nothing is ever killed by name: the
// panel is restarted only through its own service, the file manager is asked to quit politely.
class DesktopActions {
public:
    using Env = std::function<std::optional<std::string>(const char*)>;
    // Starts a program without waiting for it; false when it could not be started.
    using Launcher = std::function<bool(const DesktopCommand&)>;
    // True when the program exists and may be run.
    using ProgramCheck = std::function<bool(const std::string&)>;

    static constexpr std::chrono::seconds kFilesQuitWait{10};

    struct Dependencies {
        runtime::Scheduler& scheduler;
        platform::RunningAppRegistry& registry;
        platform::ProcessRunner& runner;
        platform::Desktop& desktop;
        Env env;
        Launcher launch;
        ProgramCheck programExists;
        std::string autostartFolder;
    };

    explicit DesktopActions(Dependencies deps);

    // The panel's restart, from a fixed table by desktop; none elsewhere (the item is disabled).
    static std::optional<DesktopCommand> panelRestartCommand(const Env& env);
    // The desktop's startup-applications settings, from a fixed table by desktop.
    static std::optional<DesktopCommand> startupSettingsCommand(const Env& env);
    // "v<version> (build <build>)".
    static std::string aboutText(std::string_view version, std::string_view build);

    bool canRestartPanel() const { return panelRestartCommand(deps_.env).has_value(); }
    void restartPanel();
    void restartFiles();
    // Without settings of the desktop's own, shows the entry's file in its folder, or the
    // folder the session starts entries from when no entry is given.
    void openStartupApplications(const std::optional<std::string>& entryFile = std::nullopt);

private:
    static runtime::Task<> restartFileManager(DesktopActions* self, runtime::CancelToken alive);

    Dependencies deps_;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::shell
