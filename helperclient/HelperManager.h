#pragma once

#include "helperclient/InstallStatus.h"
#include "platform/HelperConnector.h"
#include "platform/ProcessRunner.h"
#include "platform/ServiceRegistry.h"
#include "protocol/HelperReply.h"
#include "runtime/CancelToken.h"
#include "runtime/Published.h"
#include "runtime/Task.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmo::helperclient {

struct HelperManagerOptions {
    std::string pkexecPath = "/usr/bin/pkexec";
    std::string setupToolPath;    // the installed velmo-helper-setup
    std::string installedAppPath; // where the package puts the app
    // The running app's executable, resolved (realpath of /proc/self/exe).
    std::function<std::string()> executablePath;
};

// The app's one client of the helper daemon, on the main thread. Every call ends exactly once, by
// its reply or by its time-out, and failures come back as values, never as exceptions.
class HelperManager {
public:
    static constexpr const char* kExpectedVersion = "1.2.3";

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
    // caller). A call sent before the count moved can no longer be answered: only its time-out
    // will end it.
    std::uint64_t droppedConnectionCount() const { return droppedConnections_; }

private:
    struct PendingCall;
    struct Flight;
    enum class Outcome { noConnection, invalidArgument, timedOut, replied };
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

    platform::HelperConnection* proxy();
    void dropConnection();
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
    std::map<std::uint32_t, std::shared_ptr<PendingCall>> pending_;
    std::uint32_t nextId_ = 1;
    std::shared_ptr<Flight> inFlightReinstall_;
    bool launchCheckRunning_ = false;
    bool approvalRunning_ = false;
    std::uint64_t droppedConnections_ = 0;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::helperclient
