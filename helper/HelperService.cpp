#include "helper/HelperService.h"

#include "helper/ChangeLog.h"
#include "helper/RequestBudget.h"
#include "protocol/Constants.h"
#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::helper {
namespace {

using protocol::HelperReply;
using protocol::kCodeRejected;
using protocol::Operation;
using runtime::Log;
using runtime::logcat::helper;

bool isExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// One caller's budget of the change lines it can repeat at will, counted in the service's own
// time.
class ChangeBudget final : public runtime::LogGate {
public:
    ChangeBudget(LogLimiter& limiter, const ServiceClock& clock)
        : limiter_(limiter), clock_(clock) {}
    std::vector<std::string> admit(std::string line) override {
        return limiter_.admit(std::move(line), clock_.now());
    }

private:
    LogLimiter& limiter_;
    const ServiceClock& clock_;
};

} // namespace

void capText(std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return;
    }
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut; // the first byte dropped continues a character that began before it
    }
    text.resize(cut);
}

HelperService::HelperService(ServiceConfig config, ToolRunner& runner, ServiceClock& clock)
    : config_(std::move(config)), runner_(runner), clock_(clock), mover_(config_, runner_),
      changeLines_(config_.changeLinesPerWindow, config_.changeLineWindow,
                   [](uid_t uid) { return "change lines of uid " + std::to_string(uid); }) {}

HelperService::~HelperService() {
    // The count of the last window's held-back lines, which no later line of theirs brought.
    const runtime::LogGateScope ungated(nullptr);
    for (const auto& line : changeLines_.flush()) {
        Log::info(helper, line);
    }
}

HelperReply HelperService::handle(const protocol::Request& request, const PeerCredentials& caller,
                                  const CallerWaiting& waiting) {
    ChangeBudget budget(changeLines_.forUid(caller.uid), clock_);
    const ChangeLineScope changes(&budget);
    HelperReply reply = [&] {
        switch (request.operation) {
        case Operation::ping:
            return ping();
        case Operation::version:
            return version();
        case Operation::purgeMemory:
            return purgeMemory(caller);
        case Operation::flushDNS:
            return flushDNS(caller);
        case Operation::killPid:
            return kill(request.pid, request.signal, caller);
        case Operation::dumpBackgroundTasks:
            return dumpBackgroundTasks();
        case Operation::moveStartupEntry:
            return moveStartupEntry(request.from, request.to, caller, waiting);
        }
        return unknownOperationReply();
    }();
    capText(reply.output, kMaxReplyText);
    return reply;
}

HelperReply HelperService::ping() {
    Log::info(helper, "ping");
    return {0, std::string(protocol::kPingText)};
}

HelperReply HelperService::version() {
    return {0, std::string(protocol::kHelperVersion)};
}

CommandResult HelperService::runTool(ToolRunner& tools, const std::string& path,
                                     const std::vector<std::string>& arguments) {
    return tools.run(path, arguments, config_.toolTimeout);
}

std::optional<int> HelperService::writeDropCaches() {
    runtime::UniqueFd fd(::open(config_.dropCachesPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        return errno;
    }
    if (::write(fd.get(), "3", 1) != 1) {
        return errno == 0 ? EIO : errno;
    }
    return std::nullopt;
}

template <typename Work>
HelperReply HelperService::paced(LastRun& last, std::chrono::milliseconds interval,
                                 const char* name, Work work) {
    std::lock_guard lock(maintenance_);
    if (stopping_) {
        Log::info(helper, std::string(name) + ": not run, stopping");
        return stoppingReply();
    }
    const auto now = clock_.now();
    if (last.startedAt && now - *last.startedAt < interval) {
        Log::info(helper, std::string(name) + ": ran moments ago; its result again");
        return last.reply;
    }
    last.startedAt = now;
    // Work that runs is paced whoever asks, so its lines are bounded: they are never held back
    // with a client's others. A request answered from the last run logs under the client's limit.
    const runtime::LogGateScope ungated(nullptr);
    last.reply = work();
    return last.reply;
}

HelperReply HelperService::purgeMemory(const PeerCredentials& caller) {
    return paced(lastPurge_, config_.purgeInterval, "purgeMemory",
                 [this, &caller] { return runPurge(caller); });
}

HelperReply HelperService::flushDNS(const PeerCredentials& caller) {
    return paced(lastFlush_, config_.dnsFlushInterval, "flushDNS",
                 [this, &caller] { return runFlush(caller); });
}

HelperReply HelperService::runPurge(const PeerCredentials& caller) {
    RequestBudget tools(runner_, config_.requestTimeLimit);
    Log::info(helper, "purgeMemory: starting");
    const CommandResult sync = runTool(tools, config_.tools.sync, {});
    std::string text;
    if (sync.exitCode == 0) {
        text = "sync ok\npurge: ";
    } else {
        const std::string why = sync.combinedOutput();
        text = "sync failed: " + (why.empty() ? "exit " + std::to_string(sync.exitCode) : why) +
               "\npurge: ";
    }
    const auto error = writeDropCaches();
    const int code = error.value_or(0);
    logChange(caller, "purgeMemory: purge exit=" + std::to_string(code));
    return {code, text + (error ? std::string(std::strerror(*error)) : std::string("ok"))};
}

HelperReply HelperService::runFlush(const PeerCredentials& caller) {
    RequestBudget tools(runner_, config_.requestTimeLimit);
    struct Cache {
        std::string name;
        std::string tool;
        std::vector<std::string> arguments;
        std::string runtime;
    };
    const Cache caches[] = {
        {"resolvectl", config_.tools.resolvectl, {"flush-caches"}, config_.resolvedRuntime},
        {"nscd", config_.tools.nscd, {"--invalidate=hosts"}, config_.nscdRuntime},
    };
    bool any = false;
    std::int32_t code = 0;
    std::string text;
    for (const auto& cache : caches) {
        if (!isExecutable(cache.tool) || !exists(cache.runtime)) {
            continue;
        }
        any = true;
        std::string line = "flushDNS: running " + cache.name;
        for (const auto& a : cache.arguments) {
            line += " " + a;
        }
        Log::info(helper, line);
        const CommandResult result = runTool(tools, cache.tool, cache.arguments);
        logChange(caller, "flushDNS: " + cache.name + " exit=" + std::to_string(result.exitCode));
        if (code == 0) {
            code = result.exitCode;
        }
        const std::string output = result.combinedOutput();
        if (!output.empty()) {
            text += text.empty() ? output : "\n" + output;
        }
    }
    if (!any) {
        Log::info(helper, "flushDNS: no DNS cache present");
        return {0, "No DNS cache to flush"};
    }
    return {code, text.empty() ? std::string("DNS cache flushed") : text};
}

HelperReply HelperService::kill(pid_t pid, int signal, const PeerCredentials& caller) {
    return signaller_.kill(pid, signal, caller);
}

HelperReply HelperService::dumpBackgroundTasks() {
    Log::error(helper, "dumpBTM rejected: unsupported operation");
    return {kCodeRejected, "Rejected: unsupported operation"};
}

HelperReply HelperService::moveStartupEntry(const std::string& from, const std::string& to,
                                            const PeerCredentials& caller,
                                            const CallerWaiting& waiting) {
    // Paths that fail the rules are refused at once: a stream of them must not take the turns of
    // other callers' real moves.
    const protocol::MoveCheck check = protocol::checkMove(from, to, config_.startupFolders);
    if (!check.plan) {
        Log::error(helper, check.logLine);
        return check.rejection;
    }
    // One at a time, so two moves of one entry cannot interleave their checks, stop, rename and
    // start; and paced, so that no caller can keep systemd reloading. Only a move that is about to
    // change something takes a turn: one that finds nothing to do must not delay the next.
    std::lock_guard lock(moves_);
    // A move that changes something is paced, so what it logs is bounded whoever asks: its
    // lines (a stop, a rename, a failure to record) are never held back with a client's others.
    std::optional<runtime::LogGateScope> ungated;
    RequestBudget tools(runner_, config_.requestTimeLimit);
    return mover_.move(
        *check.plan, tools,
        [this, &ungated, &waiting]() -> std::optional<HelperReply> {
            if (auto refusal = takeMoveTurn(waiting)) {
                return refusal;
            }
            ungated.emplace(nullptr);
            return std::nullopt;
        },
        caller);
}

void HelperService::finishChangesCutShort() {
    std::lock_guard lock(moves_);
    const runtime::LogGateScope ungated(nullptr);
    const PeerCredentials daemon{::getpid(), ::geteuid(), ::getegid()};
    mover_.dropRecordsWithoutFile(daemon);
    for (const auto& change : mover_.changesCutShort()) {
        // Done for the member who asked it, whose uid its record keeps.
        PeerCredentials asker = daemon;
        asker.uid = change.askedBy.value_or(daemon.uid);
        const std::string what =
            (change.plan.kind == MovePlan::Kind::addSuffix ? "pause of " : "Enable of ") +
            change.plan.entryName;
        logChange(asker, "moveLaunchAgentPlist: finishing, for uid " + std::to_string(asker.uid) +
                             ", the " + what + " that the daemon before this one left cut short");
        RequestBudget tools(runner_, config_.requestTimeLimit);
        const HelperReply reply = mover_.finishCutShort(
            change.plan, tools, [this]() { return takeMoveTurn({}); }, asker);
        Log::info(helper, "moveLaunchAgentPlist: the " + what + " cut short: " +
                              std::to_string(reply.exitCode) + " (" + reply.output + ")");
    }
}

std::optional<HelperReply> HelperService::takeMoveTurn(const CallerWaiting& waiting) {
    if (lastMove_) {
        const auto next = *lastMove_ + config_.moveInterval;
        if (clock_.now() < next) {
            clock_.sleepUntil(next);
        }
    }
    if (stopping_) {
        Log::info(helper, "moveLaunchAgentPlist: not run, stopping");
        return stoppingReply();
    }
    // Asked at the last moment before anything changes, after the wait for the turn.
    if (waiting && !waiting()) {
        Log::info(helper, "moveLaunchAgentPlist: not run, the caller has hung up");
        return HelperReply{kCodeRejected, "Not run: the caller has hung up"};
    }
    lastMove_ = clock_.now();
    return std::nullopt;
}

} // namespace velmo::helper
