#include "helper/CommandRunner.h"
#include "helper/Daemon.h"
#include "helper/ExecutableWatch.h"
#include "helper/LinuxPeerInfo.h"

#include <cstdio>
#include <string>

// The daemon's own start-up and server core with every path moved under a temporary folder:
// velmo-helper-testd <folder> [idle-ms]. Built only with the tests and never installed, so nothing
// here is reachable from the installed daemon.
int main(int argc, char** argv) {
    using namespace velmo::helper;
    if (argc != 2 && argc != 3) {
        std::fputs("usage: velmo-helper-testd <folder> [idle-ms]\n", stderr);
        return 2;
    }
    const std::string root = argv[1];

    LinuxPeerInfo peers;
    CommandRunner runner;
    const InstalledExecutableWatch executable;
    DaemonSetup setup;
    setup.executable = &executable;
    if (argc == 3) {
        setup.limits.idleExit = std::chrono::milliseconds(std::stol(argv[2]));
    }
    setup.service.startupFolders = {{root + "/autostart", ".desktop", false},
                                    {root + "/system", ".service", true}};
    setup.service.dropCachesPath = root + "/drop_caches";
    setup.service.tools = {root + "/tools/sync", root + "/tools/systemctl",
                           root + "/tools/resolvectl", root + "/tools/nscd"};
    setup.service.resolvedRuntime = root + "/run/resolve";
    setup.service.nscdRuntime = root + "/run/nscd.socket";
    setup.service.otherUnitFolders = {root + "/vendor"};
    setup.service.initScriptFolder = root + "/init.d";
    setup.service.stateFolder = root + "/state";
    // Only root peers get in: the group and the app path do not exist.
    setup.policy = {root + "/no-such-app", "velmo-test-no-such-group"};
    setup.peers = &peers;
    setup.runner = &runner;
    return runDaemon(setup);
}
