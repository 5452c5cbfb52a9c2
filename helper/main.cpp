#include "helper/CommandRunner.h"
#include "helper/Daemon.h"
#include "helper/ExecutableWatch.h"
#include "helper/LinuxPeerInfo.h"
#include "protocol/Constants.h"
#include "protocol/SystemGroupRange.h"

#include <malloc.h>

// The installed daemon. Its whole policy comes from build-time constants: it reads no
// arguments, no configuration file, and of its environment only what systemd passes for socket
// activation. Its log goes to stderr, which systemd hands to the journal under the unit's
// SyslogIdentifier, with each line's priority (runtime/Log.h).
int main() {
    // One request at a time per connection, few connections: one malloc arena keeps the resident
    // size flat however many threads have come and gone.
    mallopt(M_ARENA_MAX, 1);

    velmo::helper::LinuxPeerInfo::Options peerOptions;
    peerOptions.systemGids = velmo::protocol::readSystemGidRange();
    const velmo::helper::LinuxPeerInfo peers(peerOptions);
    velmo::helper::CommandRunner runner;
    const velmo::helper::InstalledExecutableWatch executable;
    velmo::helper::DaemonSetup setup;
    setup.service = velmo::helper::ServiceConfig::production();
    setup.policy = {VELMO_APP_EXE, std::string(velmo::protocol::kClientGroup)};
    setup.peers = &peers;
    setup.runner = &runner;
    setup.executable = &executable;
    return velmo::helper::runDaemon(setup);
}
