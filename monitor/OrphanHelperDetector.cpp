#include "monitor/OrphanHelperDetector.h"

#include "platform/AppUnitName.h"

#include <algorithm>
#include <set>

namespace velmo::monitor {
namespace {

constexpr std::string_view helperBundleIdentifier = "com.qv.velmo.helper";

// The folder that `path` continues below `base` (which ends in "/"): "<base><name>/", provided
// something lies inside it.
std::optional<std::string> childFolder(std::string_view path, std::string_view base) {
    if (!path.starts_with(base)) {
        return std::nullopt;
    }
    const auto slash = path.find('/', base.size());
    if (slash == std::string_view::npos || slash == base.size() || slash + 1 >= path.size()) {
        return std::nullopt;
    }
    return std::string(path.substr(0, slash + 1));
}

bool isThisApplication(const ProcessSnapshot& p) {
    return p.name == "velmo" || p.name == "velmo-helper" ||
           p.bundleIdentifier == std::optional<std::string>(platform::ownBundleIdentifier) ||
           p.bundleIdentifier == std::optional<std::string>(helperBundleIdentifier);
}

// The path components of a cgroup path, innermost first.
template <class Fn> bool anyComponentFromInside(std::string_view path, Fn&& fn) {
    while (!path.empty()) {
        const auto slash = path.rfind('/');
        const auto component = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (fn(component)) {
            return true;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        path = path.substr(0, slash);
    }
    return false;
}

// The "user@<uid>.service" unit a cgroup path lies in, if any.
std::optional<std::string_view> userManagerUnit(std::string_view path) {
    std::optional<std::string_view> unit;
    anyComponentFromInside(path, [&](std::string_view c) {
        if (c.starts_with("user@") && c.ends_with(".service")) {
            unit = c;
            return true;
        }
        return false;
    });
    return unit;
}

} // namespace

bool OrphanHelperDetector::isOwnAppService(std::string_view cgroupText,
                                           std::string_view bundleIdentifier) {
    const auto path = platform::systemdCgroupPath(cgroupText);
    if (!path || bundleIdentifier.empty()) {
        return false;
    }
    bool own = false;
    anyComponentFromInside(*path, [&](std::string_view c) {
        const auto unit = platform::parseAppUnitName(c);
        if (!unit) {
            return false;
        }
        own = c.ends_with(".service") && unit->appId == bundleIdentifier;
        return true; // only the innermost application unit counts
    });
    return own;
}

bool OrphanHelperDetector::isUserManagerOf(std::string_view managerCgroup,
                                           std::string_view processCgroup) {
    const auto managerPath = platform::systemdCgroupPath(managerCgroup);
    const auto processPath = platform::systemdCgroupPath(processCgroup);
    if (!managerPath || !processPath) {
        return false;
    }
    // The manager itself runs in "user@<uid>.service/init.scope".
    const auto slash = managerPath->rfind('/');
    if (slash == std::string_view::npos || managerPath->substr(slash + 1) != "init.scope") {
        return false;
    }
    const auto managerUnit = userManagerUnit(managerPath->substr(0, slash));
    const auto processUnit = userManagerUnit(*processPath);
    return managerUnit && managerUnit == processUnit &&
           managerPath->substr(0, slash).ends_with(std::string("/").append(*managerUnit));
}

OrphanHelperDetector::OrphanHelperDetector(platform::InstalledApps& installed,
                                           platform::ProcessSource& processes, std::string home)
    : installed_(installed), processes_(processes), home_(std::move(home)) {
    while (home_.size() > 1 && home_.back() == '/') {
        home_.pop_back();
    }
}

bool OrphanHelperDetector::isIgnoredExecutablePath(std::string_view path) {
    for (const std::string_view prefix : {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/",
                                          "/libx32/", "/snap/", "/nix/store/"}) {
        if (path.starts_with(prefix)) {
            return true;
        }
    }
    return path.find("velmo-helper") != std::string_view::npos;
}

std::optional<std::string> OrphanHelperDetector::enclosingAppFolder(std::string_view path,
                                                                    std::string_view home) {
    if (path.empty() || path.front() != '/' || path.find("/../") != std::string_view::npos ||
        path.find("/./") != std::string_view::npos) {
        return std::nullopt;
    }
    if (auto folder = childFolder(path, "/opt/")) {
        return folder;
    }
    if (!home.empty() && home != "/") {
        std::string base(home);
        base += "/.local/share/";
        if (auto folder = childFolder(path, base)) {
            return folder;
        }
    }
    // An AppImage runs from a mount named ".mount_<name><random>".
    const auto mount = path.find("/.mount_");
    if (mount != std::string_view::npos) {
        const auto end = path.find('/', mount + 1);
        if (end != std::string_view::npos && end + 1 < path.size()) {
            return std::string(path.substr(0, end + 1));
        }
    }
    return std::nullopt;
}

bool OrphanHelperDetector::runsAsOwnService(std::string_view cgroupText) {
    // The unified hierarchy's line ("0::/...") names the unit; else the named systemd hierarchy.
    std::string_view unified;
    std::string_view named;
    std::size_t start = 0;
    while (start < cgroupText.size()) {
        auto end = cgroupText.find('\n', start);
        if (end == std::string_view::npos) {
            end = cgroupText.size();
        }
        const auto line = cgroupText.substr(start, end - start);
        if (line.starts_with("0::")) {
            unified = line.substr(3);
        } else if (const auto at = line.find(":name=systemd:"); at != std::string_view::npos) {
            named = line.substr(at + 14);
        }
        start = end + 1;
    }
    const auto path = unified.empty() ? named : unified;
    const auto slash = path.rfind('/');
    const auto leaf = slash == std::string_view::npos ? path : path.substr(slash + 1);
    constexpr std::string_view suffix = ".service";
    return leaf.size() > suffix.size() && leaf.ends_with(suffix) && !leaf.starts_with("app-") &&
           !leaf.starts_with("user@");
}

std::vector<OrphanHelper>
OrphanHelperDetector::detect(const std::vector<ProcessSnapshot>& processes,
                             const std::vector<platform::RunningApp>& running) const {
    std::vector<OrphanHelper> out;
    std::set<std::string> runningIds;
    bool collected = false;

    for (const auto& p : processes) {
        if (!p.executablePath || isThisApplication(p) ||
            isIgnoredExecutablePath(*p.executablePath)) {
            continue;
        }
        const auto folder = enclosingAppFolder(*p.executablePath, home_);
        if (!folder) {
            continue;
        }
        std::optional<std::optional<std::string>> cgroupRead;
        const auto cgroup = [&]() -> const std::optional<std::string>& {
            if (!cgroupRead) {
                cgroupRead = processes_.readCgroup(p.id);
            }
            return *cgroupRead;
        };
        if (p.parentPID != 1) {
            // The user's own service manager adopts the orphans of a desktop session; another
            // process that merely calls itself systemd does not count.
            const auto parent = std::find_if(processes.begin(), processes.end(),
                                             [&](const auto& q) { return q.id == p.parentPID; });
            if (parent == processes.end() || parent->name != "systemd" || !cgroup()) {
                continue;
            }
            const auto parentCgroup = processes_.readCgroup(parent->id);
            if (!parentCgroup || !isUserManagerOf(*parentCgroup, *cgroup())) {
                continue;
            }
        }
        const auto app = installed_.appInFolder(*folder);
        if (!app) {
            continue;
        }
        if (!collected) {
            for (const auto& r : running) {
                runningIds.insert(r.bundleIdentifier);
            }
            collected = true;
        }
        if (!app->bundleIdentifier.empty() && runningIds.count(app->bundleIdentifier) != 0) {
            continue;
        }
        // The application's own service unit: this is the app itself, run by a program other
        // than its entry's (a wrapper that exec'd it), not something it left behind. A scope,
        // unlike a service, outlives the process it was made for, so helpers left in one stay.
        if (cgroup() &&
            (runsAsOwnService(*cgroup()) || isOwnAppService(*cgroup(), app->bundleIdentifier))) {
            continue;
        }
        OrphanHelper orphan;
        orphan.id = p.id;
        orphan.pid = p.id;
        orphan.name = p.displayName.empty() ? p.name : p.displayName;
        orphan.parentAppName = app->name;
        if (!app->bundleIdentifier.empty()) {
            orphan.parentBundleID = app->bundleIdentifier;
        }
        orphan.executablePath = *p.executablePath;
        orphan.residentBytes = p.residentBytes;
        out.push_back(std::move(orphan));
    }
    std::stable_sort(out.begin(), out.end(), [](const OrphanHelper& a, const OrphanHelper& b) {
        return a.residentBytes > b.residentBytes;
    });
    return out;
}

} // namespace velmo::monitor
