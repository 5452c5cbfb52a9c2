#include "helper/CommandRunner.h"
#include "helper/Daemon.h"
#include "helper/LinuxPeerInfo.h"
#include "protocol/Constants.h"
#include "runtime/Log.h"

// The installed daemon. Its whole policy comes from build-time constants: it reads no
// arguments, no configuration file, and of its environment only what systemd passes for socket
// activation.
int main() {
    velmo::runtime::Log::setIdentifier("velmo-helper");

    velmo::helper::LinuxPeerInfo peers;
    velmo::helper::CommandRunner runner;
    velmo::helper::DaemonSetup setup;
    setup.service = velmo::helper::ServiceConfig::production();
    setup.policy = {VELMO_APP_EXE, std::string(velmo::protocol::kClientGroup)};
    setup.peers = &peers;
    setup.runner = &runner;
    return velmo::helper::runDaemon(setup);
}
