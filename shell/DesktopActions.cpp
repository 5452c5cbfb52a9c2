#include "shell/DesktopActions.h"

#include "platform/Desktop.h"
#include "platform/ProcessRunner.h"
#include "platform/RunningAppRegistry.h"
#include "runtime/Completion.h"
#include "runtime/Log.h"
#include "runtime/Text.h"

#include <fmt/format.h>

namespace velmo::shell {
namespace {

using runtime::Log;

// True when the session's desktop list ($XDG_CURRENT_DESKTOP, colon-separated) names `desktop`.
bool sessionIs(const DesktopActions::Env& env, std::string_view desktop) {
    const auto current = env("XDG_CURRENT_DESKTOP");
    if (!current) {
        return false;
    }
    std::string_view rest = *current;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        if (rest.substr(0, colon) == desktop) {
            return true;
        }
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return false;
}

// Starts a desktop entry as the desktop's own launcher would.
DesktopCommand relaunchCommand(const std::string& desktopFile) {
    DesktopCommand command;
    command.program = "/usr/bin/gio";
    command.arguments = {"launch", desktopFile};
    return command;
}

} // namespace

DesktopActions::DesktopActions(Dependencies deps) : deps_(std::move(deps)) {}

std::optional<DesktopCommand> DesktopActions::panelRestartCommand(const Env& env) {
    // Only a panel that runs as a service of the user's own service manager can be restarted
    // without killing anything; elsewhere a panel restart would mean a kill by name.
    if (sessionIs(env, "KDE")) {
        return DesktopCommand{"/usr/bin/systemctl",
                              {"--user", "restart", "plasma-plasmashell.service"}};
    }
    return std::nullopt;
}

std::optional<DesktopCommand> DesktopActions::startupSettingsCommand(const Env& env) {
    struct Entry {
        const char* desktop;
        const char* program;
        const char* argument; // null for none
    };
    static constexpr Entry table[] = {
        {"KDE", "/usr/bin/systemsettings", "kcm_autostart"},
        {"GNOME", "/usr/bin/gnome-tweaks", nullptr},
        {"XFCE", "/usr/bin/xfce4-session-settings", nullptr},
        {"MATE", "/usr/bin/mate-session-properties", nullptr},
        {"X-Cinnamon", "/usr/bin/cinnamon-settings", "startup"},
        {"LXQt", "/usr/bin/lxqt-config-session", nullptr},
    };
    for (const auto& e : table) {
        if (sessionIs(env, e.desktop)) {
            DesktopCommand command{e.program, {}};
            if (e.argument != nullptr) {
                command.arguments.emplace_back(e.argument);
            }
            return command;
        }
    }
    return std::nullopt;
}

std::string DesktopActions::aboutText(std::string_view version, std::string_view build) {
    return fmt::format("v{} (build {})", version, build);
}

void DesktopActions::restartPanel() {
    const auto command = panelRestartCommand(deps_.env);
    if (!command || !deps_.launch(*command)) {
        Log::warning(runtime::logcat::app, "panel restart unavailable");
    }
}

void DesktopActions::openStartupApplications(const std::optional<std::string>& entryFile) {
    if (const auto command = startupSettingsCommand(deps_.env);
        command && deps_.programExists(command->program) && deps_.launch(*command)) {
        return;
    }
    // No settings of the desktop's own: the entry itself, selected in its folder (which may be a
    // system folder), else the folder the session starts entries from.
    deps_.desktop.revealFile(entryFile.value_or(deps_.autostartFolder));
}

void DesktopActions::restartFiles() {
    restartFileManager(this, lifetime_.token());
}

runtime::Task<> DesktopActions::restartFileManager(DesktopActions* self,
                                                   runtime::CancelToken alive) {
    auto& d = self->deps_;
    std::vector<std::string> args{"query", "default", "inode/directory"};
    const auto query = co_await d.runner.run("/usr/bin/xdg-mime", std::move(args));
    if (!alive) {
        co_return;
    }
    std::string id(runtime::trim(query.output));
    if (id.ends_with(".desktop")) {
        id.resize(id.size() - 8);
    }
    std::optional<platform::RunningApp> app;
    for (const auto& a : d.registry.runningApplications()) {
        if (!id.empty() && a.bundleIdentifier == id) {
            app = a;
            break;
        }
    }
    if (!app || !d.registry.requestQuit(*app)) {
        Log::info(runtime::logcat::app, fmt::format("file manager '{}' not restarted", id));
        co_return;
    }
    // Nothing on Linux starts the file manager again, so we do once it has gone, or once the wait
    // is over: one that stays running as a service after its last window closed (GNOME Files
    // does) would otherwise be left with no window at all. Started again, it opens one.
    runtime::Completion<bool> gone(d.scheduler);
    auto watch = d.registry.observe([gone, id](const platform::AppEvent& e) {
        if (e.kind == platform::AppEventKind::terminated && e.app.bundleIdentifier == id) {
            gone.complete(true);
        }
    });
    auto timeout = d.scheduler.after(kFilesQuitWait, [gone] { gone.complete(false); });
    const auto quit = co_await gone;
    if (!alive) {
        co_return;
    }
    if (!quit.value_or(false)) {
        Log::info(runtime::logcat::app,
                  fmt::format("file manager '{}' still running: opening it again", id));
    }
    d.launch(relaunchCommand(app->desktopFilePath));
}

} // namespace velmo::shell
