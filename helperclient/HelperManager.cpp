#include "helperclient/HelperManager.h"

#include "runtime/Completion.h"
#include "runtime/Log.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <string_view>
#include <utility>

namespace velmo::helperclient {

using protocol::HelperReply;
using protocol::Request;
using runtime::Log;
namespace logcat = runtime::logcat;

namespace {

constexpr auto kPurgeTimeout = std::chrono::seconds(20);
constexpr auto kFlushTimeout = std::chrono::seconds(5);
constexpr auto kMoveTimeout = std::chrono::seconds(4);
constexpr auto kKillTimeout = std::chrono::seconds(10);
const HelperReply kNoConnection{-1, "No helper connection"};
// A path that is not valid UTF-8, holds a NUL or is too long never leaves the app.
const HelperReply kInvalidArgument{-1, "Rejected: invalid argument"};

std::string timedOutText(std::string_view callName) {
    return fmt::format("Helper {} timed out", callName);
}

std::string lostText(std::string_view callName) {
    return fmt::format("Helper {} not answered: connection closed", callName);
}

runtime::Duration seconds(double s) {
    // NaN and negative give no time at all; nothing waits longer than a day.
    if (!(s > 0)) {
        return runtime::Duration::zero();
    }
    return std::chrono::duration_cast<runtime::Duration>(
        std::chrono::duration<double>(std::min(s, 86400.0)));
}

} // namespace

bool answeredByHelper(const HelperReply& reply, std::string_view callName) {
    return reply.exitCode == protocol::kCodeSuccess ||
           (reply != kNoConnection && reply.output != timedOutText(callName) &&
            reply.output != lostText(callName));
}

// One call in flight: whichever of its reply, its time-out, the end of its connection and its
// manager's end comes first finishes it.
struct HelperManager::PendingCall {
    explicit PendingCall(runtime::Scheduler& sched) : result(sched) {}

    protocol::Operation operation = protocol::Operation::ping;
    runtime::Completion<CallResult> result;
    runtime::Cancellable timer;

    void finish(CallResult r) {
        timer.cancel();
        result.complete(std::move(r));
    }
};

HelperManager::HelperManager(runtime::Scheduler& scheduler, platform::HelperConnector& connector,
                             platform::ServiceRegistry& registry, platform::ProcessRunner& runner,
                             HelperManagerOptions options)
    : status(scheduler, InstallStatus::notRegistered()), lastError(scheduler, std::nullopt),
      isInstalling(scheduler, false), approvalStarted(scheduler, false), sched_(&scheduler),
      connector_(&connector), registry_(&registry), runner_(&runner), options_(std::move(options)) {
}

HelperManager::~HelperManager() {
    lifetime_.cancel();
    connection_.reset();
    // Calls still waiting end as timed out, on a later pass; their coroutines touch nothing of
    // this object after the wait.
    for (auto& [id, call] : pending_) {
        call->finish(CallResult{Outcome::timedOut, {}});
    }
}

void HelperManager::closeConnection(bool counted) {
    if (connection_ && counted) {
        ++droppedConnections_;
    }
    connection_.reset();
    idleRetirement_.cancel();
    // Nothing sent on it can be answered any more: its calls end now, not by their time-outs.
    for (auto& [id, call] : std::exchange(pending_, {})) {
        call->finish(CallResult{Outcome::lost, {}});
    }
}

void HelperManager::onReply(const protocol::Reply& reply) {
    auto it = pending_.find(reply.id);
    if (it == pending_.end()) {
        return; // late (already timed out) or never ours
    }
    auto call = it->second;
    if (call->operation != reply.operation) {
        return;
    }
    pending_.erase(it);
    call->finish(CallResult{Outcome::replied, reply.result});
    callEnded();
}

void HelperManager::callEnded() {
    if (pending_.empty() && connection_) {
        armIdleRetirement();
    }
}

std::shared_ptr<HelperManager::PendingCall> HelperManager::track(const Request& request,
                                                                 runtime::Duration timeout) {
    auto pending = std::make_shared<PendingCall>(*sched_);
    pending->operation = request.operation;
    const auto id = request.id;
    pending_.emplace(id, pending);
    idleRetirement_.cancel();
    // A move the caller gave up on must not be made behind its back: the caller reports it not
    // made and may ask otherwise next. Closing the connection tells the daemon, which runs no
    // move of a caller that hung up while the move waited for its turn.
    const bool abandonConnection = request.operation == protocol::Operation::moveStartupEntry;
    // The timer holds the call only weakly: the call holds the timer.
    pending->timer = sched_->after(timeout, [this, alive = lifetime_.token(),
                                             weak = std::weak_ptr(pending), id, abandonConnection] {
        const bool stillOurs = !alive.cancelled() && pending_.erase(id) != 0;
        if (auto call = weak.lock()) {
            call->finish(CallResult{Outcome::timedOut, {}});
        }
        if (stillOurs && abandonConnection) {
            Log::info(logcat::helperClient,
                      "moveStartupEntry not answered in time: connection closed, so the helper "
                      "does not make the move later");
            closeConnection(false);
        } else if (stillOurs) {
            callEnded();
        }
    });
    return pending;
}

runtime::Task<HelperManager::CallResult> HelperManager::call(HelperManager* self,
                                                             runtime::CancelToken alive,
                                                             Request request,
                                                             runtime::Duration timeout) {
    const std::string_view name = protocol::nameOf(request.operation);
    // A request that did not leave whole never reached the daemon, whatever it asks: it goes
    // once more, on a new connection.
    for (int attempt = 1;; ++attempt) {
        const bool ready = co_await connectionReady(self, alive);
        if (alive.cancelled()) {
            co_return CallResult{Outcome::timedOut, {}};
        }
        if (!ready || !self->connection_) {
            co_return CallResult{Outcome::noConnection, {}};
        }
        request.id = self->nextId_++;
        const auto sent = self->connection_->send(request);
        if (sent == platform::HelperConnection::SendResult::sent) {
            break;
        }
        if (sent == platform::HelperConnection::SendResult::invalid) {
            Log::error(logcat::helperClient,
                       fmt::format("{}: request cannot be sent as given", name));
            co_return CallResult{Outcome::invalidArgument, {}};
        }
        Log::error(logcat::helperClient,
                   fmt::format("{}: XPC connection broken before the request left", name));
        self->closeConnection(true);
        if (attempt == 2) {
            co_return CallResult{Outcome::noConnection, {}};
        }
    }
    // This frame keeps the call, so only one of its ends lets it go on.
    const auto pending = self->track(request, timeout);
    const auto result = co_await pending->result;
    co_return result.value_or(CallResult{Outcome::timedOut, {}});
}

runtime::Task<bool> HelperManager::pingWithTimeout(double secs) {
    const auto r = co_await call(this, lifetime_.token(), Request::ping(0), seconds(secs));
    co_return r.outcome == Outcome::replied;
}

runtime::Task<std::string> HelperManager::versionWithTimeout(double secs) {
    const auto r = co_await call(this, lifetime_.token(), Request::version(0), seconds(secs));
    co_return r.outcome == Outcome::replied ? r.reply.output : std::string("unknown");
}

HelperReply HelperManager::finishAction(const CallResult& r, const ActionTexts& texts) {
    switch (r.outcome) {
    case Outcome::invalidArgument:
        return kInvalidArgument;
    case Outcome::noConnection:
        if (texts.logged) {
            Log::error(logcat::helperClient,
                       fmt::format("{}: no helper proxy available", texts.name));
        }
        return kNoConnection;
    case Outcome::timedOut:
        Log::error(logcat::helperClient, texts.timeoutLine);
        return HelperReply{-1, timedOutText(texts.name)};
    case Outcome::lost:
        Log::error(logcat::helperClient,
                   fmt::format("{}: XPC connection closed before the reply", texts.name));
        return HelperReply{-1, lostText(texts.name)};
    case Outcome::replied:
        break;
    }
    if (texts.logged) {
        Log::info(logcat::helperClient, fmt::format("{} reply: exit={} output={}", texts.name,
                                                    r.reply.exitCode, r.reply.output));
    }
    return r.reply;
}

runtime::Task<HelperReply> HelperManager::purgeMemory() {
    Log::info(logcat::helperClient, "purgeMemory requested");
    const auto r = co_await call(this, lifetime_.token(), Request::purgeMemory(0), kPurgeTimeout);
    co_return finishAction(r, {"purgeMemory", true, "purgeMemory: XPC reply timed out after 20s"});
}

runtime::Task<HelperReply> HelperManager::flushDNS() {
    Log::info(logcat::helperClient, "flushDNS requested");
    const auto r = co_await call(this, lifetime_.token(), Request::flushDNS(0), kFlushTimeout);
    co_return finishAction(r, {"flushDNS", true, "flushDNS: XPC reply timed out after 5s"});
}

runtime::Task<HelperReply> HelperManager::moveLaunchAgentPlist(std::string from, std::string to) {
    auto request = Request::moveStartupEntry(0, std::move(from), std::move(to));
    const auto r = co_await call(this, lifetime_.token(), std::move(request), kMoveTimeout);
    co_return finishAction(
        r, {"moveLaunchAgentPlist", false, "moveLaunchAgentPlist: XPC reply timed out after 4s"});
}

runtime::Task<HelperReply> HelperManager::killPID(std::int32_t pid, std::int32_t signal) {
    const auto r =
        co_await call(this, lifetime_.token(), Request::kill(0, pid, signal), kKillTimeout);
    co_return finishAction(
        r, {"killPID", false, fmt::format("killPID: XPC reply timed out after 10s (pid={})", pid)});
}

} // namespace velmo::helperclient
