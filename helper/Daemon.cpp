#include "helper/Daemon.h"

#include "helper/ListenSocket.h"
#include "helper/SmallStackThread.h"
#include "protocol/Constants.h"
#include "runtime/Log.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>

namespace velmo::helper {

using runtime::Log;
using runtime::logcat::helper;

int runDaemon(const DaemonSetup& setup) {
    // A client that hangs up mid-reply must not end the daemon.
    std::signal(SIGPIPE, SIG_IGN);
    // Stop signals go to one waiting thread; every other thread (and so every child, whose mask
    // the runner resets) keeps them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Log::info(helper, "Starting " + std::string(protocol::kServiceName) + " v" +
                          std::string(protocol::kHelperVersion));

    const auto listenFd = takeListenSocket();
    if (!listenFd) {
        Log::error(helper, "No listening socket from systemd (LISTEN_FDS); exiting");
        return 1;
    }

    ClientVerifier verifier(setup.policy, *setup.peers);
    HelperService service(setup.service, *setup.runner);
    Server server(*listenFd, verifier, service, setup.limits, setup.executable);
    if (!server.valid()) {
        // Without its stop event the server could never be stopped: better not to serve at all.
        Log::error(helper, "Cannot create the stop event; exiting");
        return 1;
    }

    std::atomic<bool> signalled{false};
    std::atomic<bool> ended{false};
    std::thread stopper([&server, &signalled, &ended, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        signalled = true;
        if (!ended) {
            Log::info(helper, "Stopping on signal " + std::to_string(received));
            server.requestStop();
        }
    });
    // Beside the server, not before it: systemd may take its time over a start, and the app's
    // first ping must not wait for it. The service's move lock puts it in line with the callers'.
    SmallStackThread finisher;
    if (!finisher.start([&service] { service.finishChangesCutShort(); }, kConnectionStackSize)) {
        Log::error(helper, "No thread to finish the changes cut short; the next daemon will");
    }
    server.run();
    service.requestStop();
    finisher.join();
    ended = true;
    if (!signalled) {
        // The server ended on its own (idle, upgraded, or its socket failed): wake the waiter so
        // it can be joined.
        // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): it takes SIGTERM with sigwait
        pthread_kill(stopper.native_handle(), SIGTERM);
    }
    stopper.join();
    Log::info(helper, "Stopped");
    return 0;
}

} // namespace velmo::helper
