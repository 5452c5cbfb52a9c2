#pragma once

#include "helper/ClientVerifier.h"
#include "helper/ExecutableWatch.h"
#include "helper/PeerInfo.h"
#include "helper/Server.h"
#include "helper/ServiceConfig.h"
#include "helper/ToolRunner.h"

namespace velmo::helper {

// What a daemon process is made of. The installed daemon fills it from build-time constants
// only; the test build of the daemon fills it with temporary folders and fakes.
struct DaemonSetup {
    ServiceConfig service;
    ClientPolicy policy;
    const PeerInfoProvider* peers = nullptr;
    ToolRunner* runner = nullptr;
    const ExecutableWatch* executable = nullptr;
    ServerLimits limits;
};

// Start-up, then serving on the socket systemd passed until SIGTERM or SIGINT, until no
// connection came for the idle limit, or until the executable was replaced; returns the process's
// exit status.
int runDaemon(const DaemonSetup& setup);

} // namespace velmo::helper
