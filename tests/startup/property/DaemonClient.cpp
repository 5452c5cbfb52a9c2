/*
 * Plays the daemon's side of the app's helper calls on the scheduler's virtual clock. Each move
 * sleeps kTransit out and back, takes the next planned fault if one is queued, and is otherwise
 * served by the machine as the app. A late fault parks the move in late_ and answers the app with
 * a timeout. runDue, runLate (run before any later request is served) or a forced reinstall makes
 * the parked move. The connection_ counter lets disconnect drop requests still travelling.
 */
#include "tests/startup/property/DaemonClient.h"

namespace velmo::startup::property {
namespace {

using protocol::HelperReply;

// The app's client says these when the daemon did not answer (its own texts, which tell an answer
// from none).
const HelperReply kLost{-1, "Helper moveLaunchAgentPlist not answered: connection closed"};
// Answered once kMoveTimeout has passed since sending, for a request planned late.
const HelperReply kTimedOut{-1, "Helper moveLaunchAgentPlist timed out"};

// Caller for the app's own requests; kMember is the different caller that askAsMember uses.
const helper::PeerCredentials kApp{1000, 1000, 1000};
const helper::PeerCredentials kMember{2000, 1001, 1001};

// Text after the last slash; a path with no slash comes back whole, since rfind gives npos and
// npos + 1 wraps to 0.
std::string nameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

} // namespace

DaemonClient::DaemonClient(runtime::Scheduler& scheduler, Machine& machine)
    : sched_(scheduler), machine_(machine) {}

// Always ready after one transit; no planned fault reaches this call.
runtime::Task<helperclient::HelperReadiness> DaemonClient::ensureHelperReady() {
    co_await sched_.sleep(kTransit);
    co_return helperclient::HelperReadiness::ready;
}

runtime::Task<HelperReply> DaemonClient::moveLaunchAgentPlist(std::string from, std::string to) {
    // Logged before any fault is taken, so lost and late requests show in the story too.
    sent_.push_back(nameOf(from) + " -> " + nameOf(to));
    std::optional<RequestFault> fault;
    // Each request takes at most one planned fault, in the order plan was called.
    if (!planned_.empty()) {
        fault = planned_.front();
        planned_.pop_front();
    }
    // A disconnect during the outgoing transit bumps connection_, and the request then never
    // reaches the daemon.
    const std::uint64_t connection = connection_;
    co_await sched_.sleep(kTransit);
    if (connection != connection_) {
        co_return kLost;
    }
    // One daemon makes moves one at a time, in the order they reached it.
    runLate();
    std::optional<HelperReply> reply;
    if (fault && fault->kind == RequestFault::Kind::late) {
        ++faults_;
        const auto givenUp = std::make_shared<bool>(false);
        late_.push_back(
            {from, to, sched_.now() + fault->lateBy, fault->runsBeforeRestart, givenUp});
        // The app waits out the rest of its 4 s, the outgoing transit already spent, then marks
        // givenUp so a later make reports the move through madeAfterTimeOut.
        co_await sched_.sleep(kMoveTimeout - kTransit);
        *givenUp = true;
        co_return kTimedOut;
    }
    if (fault && fault->kind == RequestFault::Kind::killedFirst) {
        ++faults_;
        machine_.endDaemon();
    } else {
        reply = serve(from, to, kApp);
        // replyLost: the move is made, then the daemon ends and the reply is dropped.
        if (reply && fault) {
            ++faults_; // made, and its answer lost with the daemon
            machine_.endDaemon();
            reply.reset();
        }
    }
    co_await sched_.sleep(kTransit);
    co_return reply.value_or(kLost);
}

runtime::Task<> DaemonClient::reinstallIfStale(bool force) {
    // Without force nothing changes.
    co_await sched_.sleep(std::chrono::milliseconds(100));
    if (!force) {
        co_return;
    }
    // The old daemon finishes the request it is making, and no other.
    while (!late_.empty()) {
        const Late late = late_.front();
        late_.pop_front();
        // Late moves not marked runsBeforeRestart are dropped unmade.
        if (late.runsBeforeRestart) {
            make(late);
        }
    }
    machine_.endDaemon();
}

std::optional<HelperReply> DaemonClient::askAsMember(const std::string& from,
                                                     const std::string& to) {
    return serve(from, to, kMember);
}

void DaemonClient::runDue() {
    while (!late_.empty() && late_.front().due <= sched_.now()) {
        const Late late = late_.front();
        late_.pop_front();
        make(late);
    }
}

void DaemonClient::calm() {
    planned_.clear();
    runLate();
}

void DaemonClient::disconnect() {
    runLate();
    // Every request still sleeping its outgoing transit then answers kLost.
    ++connection_;
}

void DaemonClient::runLate() {
    while (!late_.empty()) {
        const Late late = late_.front();
        late_.pop_front();
        make(late);
    }
}

void DaemonClient::make(const Late& late) {
    try {
        machine_.serve(late.from, late.to, kApp);
    } catch (const DaemonKilled&) {
    }
    // A kill during the late move is swallowed, and the callback still runs if the app had given
    // up.
    if (*late.givenUp && madeAfterTimeOut) {
        madeAfterTimeOut(late.from);
    }
}

std::optional<HelperReply> DaemonClient::serve(const std::string& from, const std::string& to,
                                               const helper::PeerCredentials& caller) {
    // Moves parked by this connection reach the machine before this one.
    runLate();
    try {
        return machine_.serve(from, to, caller);
    } catch (const DaemonKilled&) {
        return std::nullopt;
    }
}

} // namespace velmo::startup::property
