#pragma once

#include "protocol/Constants.h"
#include "protocol/StartupMoveRules.h"

#include <chrono>
#include <string>
#include <vector>

namespace velmo::helper {

using protocol::StartupFolderRule;

struct ToolPaths {
    std::string sync = "/bin/sync";
    std::string systemctl = "/bin/systemctl";
    std::string resolvectl = "/usr/bin/resolvectl";
    std::string nscd = "/usr/sbin/nscd";
};

// Every path the service acts on. The daemon builds it once from constants; nothing in it can be
// set from the wire, the environment or the command line. Tests build their own, pointing at
// temporary folders and files.
struct ServiceConfig {
    std::vector<StartupFolderRule> startupFolders;
    std::string dropCachesPath = "/proc/sys/vm/drop_caches";
    ToolPaths tools;
    // A DNS cache counts as present when its tool is executable and its daemon's runtime entry
    // exists.
    std::string resolvedRuntime = "/run/systemd/resolve";
    std::string nscdRuntime = "/run/nscd/socket";
    // The other folders systemd reads units from: a unit in /etc/systemd/system that one of them
    // also defines (or whose template it defines) is not the administrator's alone to pause.
    std::vector<std::string> otherUnitFolders{protocol::kOtherUnitFolders.begin(),
                                              protocol::kOtherUnitFolders.end()};
    // SysV init scripts: a service that replaces one of them is not the administrator's alone to
    // pause either, as the script would take its name back.
    std::string initScriptFolder{protocol::kInitScriptFolder};
    // The unit's StateDirectory=, created root-only by systemd: whether paused units were running.
    std::string stateFolder = "/var/lib/velmo-helper";
    // Machine-wide work is paced whoever asks: a request inside the window gets the last
    // result again and runs nothing.
    std::chrono::milliseconds purgeInterval{10'000};
    std::chrono::milliseconds dnsFlushInterval{5'000};
    // Moves run one at a time, each starting at least this long after the one before.
    std::chrono::milliseconds moveInterval{500};
    std::chrono::milliseconds toolTimeout{10'000};
    // All the tools of one request together. With the runner's grace periods after the last tool
    // and the reply's write limit, a request in flight ends well inside the unit's stop limit.
    std::chrono::milliseconds requestTimeLimit{15'000};
    // The lines saying what each member changed that it can repeat at will (the signals it
    // sends), per uid: ordinary use (a Quit of many apps at once) never meets this, yet a member
    // who signals their own process in a loop
    // writes a few hundred lines in five seconds rather than thousands, and leaves the journal's
    // rate limit for the service to others' lines.
    std::size_t changeLinesPerWindow = 100;
    std::chrono::milliseconds changeLineWindow{2'000};

    static ServiceConfig production() {
        ServiceConfig config;
        config.startupFolders = protocol::allowedStartupFolderRules();
        return config;
    }
};

} // namespace velmo::helper
