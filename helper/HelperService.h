#pragma once

#include "helper/LogLimiter.h"
#include "helper/PeerInfo.h"
#include "helper/ProcessSignaller.h"
#include "helper/ServiceClock.h"
#include "helper/ServiceConfig.h"
#include "helper/StartupEntryMover.h"
#include "helper/ToolRunner.h"
#include "protocol/HelperReply.h"
#include "protocol/WireFormat.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>

namespace velmo::helper {

// The longest reply text the service sends; a longer one is cut at a whole character. Tools'
// outputs are capped one by one, but a request can gather several.
inline constexpr std::size_t kMaxReplyText = 64 * 1024;

// The seven operations. One instance serves every connection. What it keeps between requests is
// there to pace machine-wide work whoever asks: one lock for purges and DNS flushes with the time
// and result of the last of each (a request inside the window gets that result again), one lock
// and the last start time for moves, and whether the daemon is stopping; and each caller's budget
// of change lines.
class HelperService {
public:
    HelperService(ServiceConfig config, ToolRunner& runner,
                  ServiceClock& clock = steadyServiceClock());
    // Logs the count of change lines still held back.
    ~HelperService();
    HelperService(const HelperService&) = delete;
    HelperService& operator=(const HelperService&) = delete;

    // Whether the caller still waits for the reply to its request. A move it has hung up on is
    // not made: the app gives up on a request only to ask anew (a retry, or an Undo of the same
    // entry), and what it asks last must be the last word, however long this one waited for its
    // turn. Without one, the caller counts as waiting.
    using CallerWaiting = std::function<bool()>;

    // Answers one decoded request for a verified caller. Every request gets exactly one reply;
    // what it changes is logged within the caller's own budget of change lines.
    protocol::HelperReply handle(const protocol::Request& request, const PeerCredentials& caller,
                                 const CallerWaiting& waiting = {});

    protocol::HelperReply ping();
    protocol::HelperReply version();
    // What changes the machine is logged with `caller`, whatever the client's log budget (called
    // through handle(), within the caller's budget of change lines).
    protocol::HelperReply purgeMemory(const PeerCredentials& caller = {});
    protocol::HelperReply flushDNS(const PeerCredentials& caller = {});
    protocol::HelperReply kill(pid_t pid, int signal, const PeerCredentials& caller);
    protocol::HelperReply dumpBackgroundTasks();
    protocol::HelperReply moveStartupEntry(const std::string& from, const std::string& to,
                                           const PeerCredentials& caller = {},
                                           const CallerWaiting& waiting = {});

    // Finishes the changes that a daemon before this one left cut short and nothing would ask
    // again (StartupEntryMover::changesCutShort), each in its turn among the callers' moves and
    // logged for the member who asked it; first drops the records whose file is gone. Run once,
    // as the daemon starts, whatever connection started it: it acts only on what members asked,
    // for the very files they asked it of.
    void finishChangesCutShort();

    // From now on a purge, flush or move that was waiting for its turn answers at once and runs
    // nothing. Safe from any thread.
    void requestStop() { stopping_ = true; }

private:
    // The last run of a paced operation.
    struct LastRun {
        std::optional<ServiceClock::Clock::time_point> startedAt;
        protocol::HelperReply reply;
    };

    CommandResult runTool(ToolRunner& tools, const std::string& path,
                          const std::vector<std::string>& arguments);
    std::optional<int> writeDropCaches();
    protocol::HelperReply runPurge(const PeerCredentials& caller);
    protocol::HelperReply runFlush(const PeerCredentials& caller);
    // Under `maintenance_`: the last reply again inside the window, else `work` run and kept.
    template <typename Work>
    protocol::HelperReply paced(LastRun& last, std::chrono::milliseconds interval, const char* name,
                                Work work);
    // Under `moves_`: waits for the next move's turn and takes it; the reply to give instead
    // when the daemon is stopping.
    std::optional<protocol::HelperReply> takeMoveTurn(const CallerWaiting& waiting);

    ServiceConfig config_;
    ToolRunner& runner_;
    ServiceClock& clock_;
    ProcessSignaller signaller_;
    StartupEntryMover mover_;
    std::mutex maintenance_;
    LastRun lastPurge_;
    LastRun lastFlush_;
    std::mutex moves_;
    std::optional<ServiceClock::Clock::time_point> lastMove_;
    std::atomic<bool> stopping_{false};
    PerUidLogLimiter changeLines_;
};

// The reply to a purge, flush or move that was still waiting when the daemon began to stop.
inline protocol::HelperReply stoppingReply() {
    return {protocol::kCodeRejected, "Rejected: helper is stopping"};
}

// Cuts `text` to at most `limit` bytes, at the start of a character (the text is valid UTF-8).
void capText(std::string& text, std::size_t limit);

// The reply to an operation byte the daemon does not know.
inline protocol::HelperReply unknownOperationReply() {
    return {protocol::kCodeRejected, "Rejected: unknown operation"};
}

} // namespace velmo::helper
