#pragma once

#include "helperclient/InstallStatus.h"
#include "platform/HelperConnector.h"
#include "platform/ProcessRunner.h"
#include "platform/ServiceRegistry.h"
#include "protocol/Constants.h"
#include "protocol/HelperReply.h"
#include "runtime/CancelToken.h"
#include "runtime/Published.h"
#include "runtime/Task.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::helperclient {

struct HelperManagerOptions {
    std::string pkexecPath = "/usr/bin/pkexec";
    std::string setupToolPath;    // the installed velmo-helper-setup
    std::string installedAppPath; // where the package puts the app
    // The running app's executable, resolved (realpath of /proc/self/exe).
    std::function<std::string()> executablePath;
};

// Whether a reply to the named call is the helper's own answer. The client answers by itself,
// always with a failure, only when it has no connection, the helper did not answer in time, or the
// connection closed before the reply: then nothing can be known of what the helper did.
bool answeredByHelper(const protocol::HelperReply& reply, std::string_view callName);

// The app's one client of the helper daemon, on the main thread. Every call ends exactly once: by
// its reply, by its time-out, or at once as not answered when its connection closes or breaks
// first. Failures come back as values, never as exceptions.
//
// One connection serves every call. It is let go between calls before the daemon would close it,
// so a request never meets a connection that is closing.
class HelperManager {
public:
    static constexpr const char* kExpectedVersion = "1.2.3";
    // How much sooner than the daemon the client lets a connection go: the daemon's idle clock
    // starts when it writes an answer, the client's only once it has read it.
    static constexpr std::chrono::seconds kRetireMargin{15};
    // A connection with no call under way for this long is closed; the next call opens another.
    static constexpr std::chrono::seconds kIdleRetirement =
        protocol::kIdleConnectionLimit - kRetireMargin;
    // A connection this old takes no new call once none is under way.
    static constexpr std::chrono::seconds kAgeRetirement =
        protocol::kConnectionLifetime - kRetireMargin;

    HelperManager(runtime::Scheduler& scheduler, platform::HelperConnector& connector,
                  platform::ServiceRegistry& registry, platform::ProcessRunner& runner,
                  HelperManagerOptions options);
    ~HelperManager();
    HelperManager(const HelperManager&) = delete;
    HelperManager& operator=(const HelperManager&) = delete;

    runtime::Published<InstallStatus> status;
    runtime::Published<std::optional<std::string>> lastError;
    runtime::Published<bool> isInstalling;
    // True once an approval prompt was really started in this run (not when openApproval only
    // logged); never cleared. The registry reports a user outside the helper's group as awaiting
    // approval before anything was asked, so only this says that an approval is in hand.
    runtime::Published<bool> approvalStarted;

    // Calls.
    runtime::Task<bool> pingWithTimeout(double seconds);
    runtime::Task<std::string> versionWithTimeout(double seconds);
    runtime::Task<protocol::HelperReply> purgeMemory();
    runtime::Task<protocol::HelperReply> flushDNS();
    runtime::Task<protocol::HelperReply> moveLaunchAgentPlist(std::string from, std::string to);
    runtime::Task<protocol::HelperReply> killPID(std::int32_t pid, std::int32_t signal);

    // Registration and repair.
    void refreshStatus();
    void registerHelper();
    bool isInApplicationsFolder() const;
    runtime::Task<> reinstallIfStale(bool force);
    runtime::Task<HelperReadiness> ensureHelperReady();

    // Who asks for the approval: the manager's own repairs, or the user's press.
    enum class ApprovalCause { repair, userAction };
    // Asks the user to approve the helper (an administrator's password through pkexec). A repair
    // only logs while the launch-time check runs, since nobody asked for a prompt then; a user's
    // press always asks. At most one approval at a time; the status is refreshed when it ends,
    // whatever its outcome.
    void openApproval(ApprovalCause cause = ApprovalCause::repair);
    void setLaunchCheckRunning(bool running) { launchCheckRunning_ = running; }
    bool approvalRunning() const { return approvalRunning_; }

    bool hasCachedConnection() const { return connection_ != nullptr; }
    // How many connections have closed under the client (the daemon went away or refused the
    // caller). A call sent before the count moved can no longer be answered: it ends as not
    // answered, on a later pass.
    std::uint64_t droppedConnectionCount() const { return droppedConnections_; }

private:
    struct PendingCall;
    struct Flight;
    struct Opening;
    // `lost`: sent, but its connection closed or broke before the reply.
    enum class Outcome { noConnection, invalidArgument, timedOut, lost, replied };
    struct CallResult {
        Outcome outcome = Outcome::noConnection;
        protocol::HelperReply reply;
    };

    // The log lines and texts of one of the four actions.
    struct ActionTexts {
        std::string name;
        bool logged; // entry, no-connection and reply lines
        std::string timeoutLine;
    };
    static protocol::HelperReply finishAction(const CallResult& r, const ActionTexts& texts);

    // True once a connection is there to send on; a connect under way is shared by its callers.
    static runtime::Task<bool> connectionReady(HelperManager* self, runtime::CancelToken alive);
    static runtime::Task<> openConnection(HelperManager* self, runtime::CancelToken alive,
                                          std::shared_ptr<Opening> opening);
    platform::ConnectionHandlers handlersFor(std::uint64_t serial);
    void adopt(platform::ConnectResult result);
    // The daemon closed connection `serial`, or it broke the protocol (invalidated).
    void connectionClosed(std::uint64_t serial, bool invalidated);
    // Closes the connection, ending every call sent on it as not answered. `counted`: it closed
    // under the client, not by the client's own choice.
    void closeConnection(bool counted);
    // The client's own: also discards a connect under way.
    void dropConnection();
    void retireIfAged();
    void armIdleRetirement();
    std::shared_ptr<PendingCall> track(const protocol::Request& request, runtime::Duration timeout);
    void callEnded();
    void onReply(const protocol::Reply& reply);
    static runtime::Task<CallResult> call(HelperManager* self, runtime::CancelToken alive,
                                          protocol::Request request, runtime::Duration timeout);
    static runtime::Task<> runFlight(HelperManager* self, runtime::CancelToken alive,
                                     std::shared_ptr<Flight> flight, bool force);
    static runtime::Task<> performReinstall(HelperManager* self, runtime::CancelToken alive,
                                            bool force);
    static runtime::Task<> runApproval(HelperManager* self, runtime::CancelToken alive);

    runtime::Scheduler* sched_;
    platform::HelperConnector* connector_;
    platform::ServiceRegistry* registry_;
    platform::ProcessRunner* runner_;
    HelperManagerOptions options_;
    std::unique_ptr<platform::HelperConnection> connection_;
    // Which connection the handlers speak of: each connect takes the next number.
    std::uint64_t serial_ = 0;
    runtime::SteadyTime openedAt_{};
    std::shared_ptr<Opening> opening_;
    runtime::Cancellable idleRetirement_;
    std::map<std::uint32_t, std::shared_ptr<PendingCall>> pending_;
    std::uint32_t nextId_ = 1;
    std::shared_ptr<Flight> inFlightReinstall_;
    bool launchCheckRunning_ = false;
    bool approvalRunning_ = false;
    std::uint64_t droppedConnections_ = 0;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::helperclient
