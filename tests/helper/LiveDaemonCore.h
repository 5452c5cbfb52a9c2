#pragma once

#include "helper/Server.h"
#include "tests/helper/FakePeerInfo.h"
#include "tests/helper/FakeToolRunner.h"
#include "tests/helper/ServiceFixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace velmo::helper::test {

// The daemon's own server core, live on a socket in a temporary folder and served on a thread of
// its own: a fake caller (uid 1000, a member of the group, running the installed app), a fake
// tool runner and temporary folders behind the service, so nothing of the host is touched. Tests
// of the server, and of the app's client against it, connect to `socketPath`.
class LiveDaemonCore {
public:
    // Says the executable was replaced once `upgraded` is set; `onLook`, when set, runs at each
    // look (the listener looks before each accept, a connection after each reply).
    struct Watch final : ExecutableWatch {
        std::atomic<bool> upgraded{false};
        std::function<void()> onLook;
        bool replaced() const override;
    };

    explicit LiveDaemonCore(ServerLimits limits = {});
    ~LiveDaemonCore();
    LiveDaemonCore(const LiveDaemonCore&) = delete;
    LiveDaemonCore& operator=(const LiveDaemonCore&) = delete;

    // Stops the server for good and serves the same socket with a new one and a fresh service.
    void restart(ServerLimits limits);
    // Lets the requests in flight finish and waits until the server has ended.
    void stop();
    // Whether the server ended by itself within `wait`.
    bool endsWithin(std::chrono::milliseconds wait) const;
    // The thread the server listens on.
    std::thread::id listenerThread() const { return thread_.get_id(); }

    Server& server() { return *server_; }
    HelperService& service() { return *service_; }
    int listenFd() const { return listen_.get(); }

    ServiceFolders folders;
    FakePeerInfo peers;
    FakeToolRunner tools;
    ClientVerifier verifier{{"/usr/bin/velmo", "velmo"}, peers};
    Watch executable;
    const std::string socketPath = folders.dir.file("helper.sock");

private:
    void start(ServerLimits limits);

    runtime::UniqueFd listen_;
    std::unique_ptr<HelperService> service_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
};

} // namespace velmo::helper::test
