/*
 * Binds a Unix stream socket at socketPath and runs a Server over it on its own thread, built from
 * the fixture's service, verifier and watch. Restart reuses the same listening descriptor with a
 * fresh service and server, and ended_ is set by the thread for endsWithin to poll.
 */
#include "tests/helper/LiveDaemonCore.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace velmo::helper::test {

bool LiveDaemonCore::Watch::replaced() const {
    if (onLook) {
        onLook();
    }
    // onLook runs before the flag is read, so a hook that sets upgraded is seen in that same look.
    return upgraded;
}

LiveDaemonCore::LiveDaemonCore(ServerLimits limits) {
    peers.members = {1000};
    listen_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zeroed and one byte is held back, so the path stays terminated; a longer path is cut
    // short.
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    // A socket that cannot be set up fails every connection the test makes, which says why.
    if (::bind(listen_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_.get(), 64) != 0) {
        listen_.reset();
    }
    start(limits);
}

LiveDaemonCore::~LiveDaemonCore() {
    stop();
}

void LiveDaemonCore::start(ServerLimits limits) {
    service_ = std::make_unique<HelperService>(folders.config(), tools);
    server_ = std::make_unique<Server>(listen_.get(), verifier, *service_, limits, &executable);
    ended_ = false;
    thread_ = std::thread([this] {
        server_->run();
        // Set whether run returned through requestStop or ended by itself.
        ended_ = true;
    });
}

void LiveDaemonCore::restart(ServerLimits limits) {
    stop();
    // The old server goes before the new one is built; listen_ is kept, so the same socket is
    // served.
    server_.reset();
    start(limits);
}

void LiveDaemonCore::stop() {
    // Without this, run would not return and the join would wait forever.
    server_->requestStop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool LiveDaemonCore::endsWithin(std::chrono::milliseconds wait) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Polls every 5 ms, so a 100 ms wait checks about 20 times.
    while (!ended_ && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ended_;
}

} // namespace velmo::helper::test
