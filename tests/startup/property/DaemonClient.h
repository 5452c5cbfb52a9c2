#pragma once

#include "runtime/Scheduler.h"
#include "startup/StartupHelper.h"
#include "tests/startup/property/Machine.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmo::startup::property {

// What becomes of the next request the app sends.
struct RequestFault {
    enum class Kind {
        killedFirst, // the daemon dies before it does anything
        replyLost,   // the daemon does the move and dies before its reply goes out
        late,        // the reply does not come in time; the daemon makes the move later
    };
    Kind kind = Kind::replyLost;
    // late: after how long the daemon gets to it, and whether the restart of a forced reinstall
    // lets it finish first (else the restart drops it unmade).
    runtime::Duration lateBy{};
    bool runsBeforeRestart = false;
};

// The app's helper connection in memory, on virtual time, served by the daemon's core over the
// machine's folders. Requests travel for a few milliseconds; a killed daemon closes the
// connection (the client says "not answered"); an answer that is late times out after the
// client's 4 s. A request the daemon got but had not yet made is made before the next one it
// serves, as one connection's requests are served in order. A forced reinstall restarts the
// daemon. Each fault is counted when it happens.
class DaemonClient final : public StartupHelper {
public:
    static constexpr runtime::Duration kTransit = std::chrono::milliseconds(5);
    static constexpr runtime::Duration kMoveTimeout = std::chrono::seconds(4);

    DaemonClient(runtime::Scheduler& scheduler, Machine& machine);

    runtime::Task<helperclient::HelperReadiness> ensureHelperReady() override;
    runtime::Task<protocol::HelperReply> moveLaunchAgentPlist(std::string from,
                                                              std::string to) override;
    runtime::Task<> reinstallIfStale(bool force) override;
    void openApproval() override {}

    // The next request meets `fault`.
    void plan(RequestFault fault) { planned_.push_back(fault); }
    // Late requests whose time has come are made.
    void runDue();
    // Called with the request's source when the daemon makes a late request after the app gave
    // up waiting for it: a move the app cannot know of, as if someone else had made it.
    std::function<void(const std::string& from)> madeAfterTimeOut;
    // Faults not yet met are dropped; requests still late are made.
    void calm();
    // The app's connection closes: requests the daemon was making are finished, those still
    // travelling never arrive.
    void disconnect();
    // Requests the daemon is making are finished now (as they are before it serves another).
    void finishLate() { runLate(); }
    // Faults that happened: kills (at a systemctl step, or before anything), replies lost or late.
    int faults() const { return faults_ + machine_.systemd().kills(); }
    // The requests sent, as "from -> to" of file names, for a failure's story.
    const std::vector<std::string>& sent() const { return sent_; }

    // A request of another member of the group, on a connection of its own: the daemon's reply,
    // or none when it was killed.
    std::optional<protocol::HelperReply> askAsMember(const std::string& from,
                                                     const std::string& to);

private:
    struct Late {
        std::string from;
        std::string to;
        runtime::SteadyTime due;
        bool runsBeforeRestart = false;
        std::shared_ptr<bool> givenUp;
    };

    // Served by the daemon, after what this connection sent before; none when it was killed.
    std::optional<protocol::HelperReply> serve(const std::string& from, const std::string& to,
                                               const helper::PeerCredentials& caller);
    void runLate();
    void make(const Late& late);

    runtime::Scheduler& sched_;
    Machine& machine_;
    std::deque<RequestFault> planned_;
    std::deque<Late> late_;
    std::vector<std::string> sent_;
    int faults_ = 0;
    std::uint64_t connection_ = 0;
};

} // namespace velmo::startup::property
