#include "shell/AppQuitter.h"

#include "runtime/Log.h"

#include <QString>
#include <fmt/format.h>
#include <set>
#include <string>

namespace velmo::shell {

using runtime::Log;
using runtime::logcat::quitter;

namespace {

bool isSelf(const platform::RunningApp& app) {
    return app.bundleIdentifier == platform::ownBundleIdentifier;
}

std::string withoutAll(std::string text, const std::string& piece) {
    for (auto pos = text.find(piece); pos != std::string::npos; pos = text.find(piece, pos)) {
        text.erase(pos, piece.size());
    }
    return text;
}

// The desktop file's name without ".desktop": what the app's package calls it.
std::string entryName(const std::string& path) {
    std::string base = path.substr(path.find_last_of('/') + 1);
    const auto dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        base.erase(dot);
    }
    return base;
}

// Who is asked to quit: the application, not one of its processes. A process without a
// desktop-file id stands for itself.
std::string identity(const platform::RunningApp& app) {
    return app.bundleIdentifier.empty() ? "pid:" + std::to_string(app.pid) : app.bundleIdentifier;
}

std::string displayName(const platform::RunningApp& app) {
    return app.localizedName.empty() ? "?" : app.localizedName;
}

} // namespace

std::string AppQuitter::lowered(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

bool AppQuitter::matches(const platform::RunningApp& app, const std::string& lowerName) {
    if (isSelf(app)) {
        return false;
    }
    if (!app.localizedName.empty()) {
        const std::string name = lowered(app.localizedName);
        if (name == lowerName || withoutAll(name, "google ") == lowerName) {
            return true;
        }
    }
    return !app.desktopFilePath.empty() && lowered(entryName(app.desktopFilePath)) == lowerName;
}

bool AppQuitter::quitByName(const std::string& name) {
    const std::string lowerName = lowered(name);
    for (const auto& app : registry_.runningApplications()) {
        if (matches(app, lowerName)) {
            Log::info(quitter, fmt::format("terminating {} (pid {})", displayName(app), app.pid));
            return registry_.requestQuit(app);
        }
    }
    Log::info(quitter, fmt::format("quit(byName:) no match for {}", name));
    return false;
}

bool AppQuitter::quitApplication(const std::string& desktopId) {
    if (!desktopId.empty()) {
        for (const auto& app : registry_.runningApplications()) {
            if (app.bundleIdentifier == desktopId && !isSelf(app)) {
                Log::info(quitter,
                          fmt::format("terminating {} (pid {})", displayName(app), app.pid));
                return registry_.requestQuit(app);
            }
        }
    }
    Log::info(quitter, fmt::format("quitApplication no match for {}", desktopId));
    return false;
}

void AppQuitter::quitHiddenApps() {
    if (!registry_.hasWindowList()) {
        Log::info(quitter, "hidden quit skipped: no window list");
        return;
    }
    // The registry lists processes, and an application may run several: each identity is asked
    // once, and only when none of its processes shows a window. A second close request to an
    // app already asking "save changes?" could lose the user's work.
    const auto owners = registry_.onScreenWindowOwnerPids();
    const auto apps = registry_.runningApplications();
    std::set<std::string> onScreen;
    for (const auto& app : apps) {
        if (owners.count(app.pid) != 0) {
            onScreen.insert(identity(app));
        }
    }
    std::set<std::string> asked;
    for (const auto& app : apps) {
        if (app.activationPolicy != platform::ActivationPolicy::regular || isSelf(app) ||
            onScreen.count(identity(app)) != 0 || !asked.insert(identity(app)).second) {
            continue;
        }
        Log::info(quitter, fmt::format("hidden quit: {}", displayName(app)));
        registry_.requestQuit(app);
    }
}

} // namespace velmo::shell
