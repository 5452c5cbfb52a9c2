#include "core/PlatformWords.h"
#include "helperclient/HelperManager.h"
#include "runtime/Completion.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fmt/format.h>

namespace velmo::helperclient {

using runtime::Log;
namespace logcat = runtime::logcat;

namespace {

constexpr auto kSettlePause = std::chrono::milliseconds(400);
constexpr double kCheckTimeout = 2.0;

bool containsIgnoringCase(std::string haystack, std::string needle) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    return lower(std::move(haystack)).find(lower(std::move(needle))) != std::string::npos;
}

const char* boolText(bool b) {
    return b ? "true" : "false";
}

} // namespace

// A reinstall that others can wait for. It always ends: performReinstall returns at once when it
// finds its manager gone, and runFlight then completes it, so its waiters never hang.
struct HelperManager::Flight {
    explicit Flight(runtime::Scheduler& sched) : finished(sched) {}
    runtime::Completion<> finished;
};

void HelperManager::refreshStatus() {
    const auto s = InstallStatus::fromRaw(registry_->status());
    status.set(s);
    if (s.kind() == InstallStatus::Kind::enabled) {
        lastError.set(std::nullopt);
    }
}

bool HelperManager::isInApplicationsFolder() const {
    if (!options_.executablePath || options_.installedAppPath.empty()) {
        return false;
    }
    return options_.executablePath() == options_.installedAppPath;
}

void HelperManager::registerHelper() {
    const std::string exe = options_.executablePath ? options_.executablePath() : std::string();
    const bool installed = isInApplicationsFolder();
    Log::info(logcat::helperClient,
              fmt::format("register() called. App bundle: {}. App in /Applications: {}", exe,
                          boolText(installed)));
    if (const auto err = registry_->registerService()) {
        Log::error(logcat::helperClient, fmt::format("service.register() failed: {}", *err));
        if (containsIgnoringCase(*err, "operation not permitted") && !installed) {
            lastError.set(
                core::platformText("Velmo needs to live in your Applications folder. Drag "
                                   "Velmo there from the DMG, then reopen."));
        } else {
            lastError.set("Couldn't set up the helper. " + *err);
        }
    } else {
        lastError.set(std::nullopt);
        Log::info(logcat::helperClient, "service.register() succeeded");
    }
    refreshStatus();
}

runtime::Task<> HelperManager::reinstallIfStale(bool force) {
    if (auto flight = inFlightReinstall_) {
        Log::info(logcat::helperClient, "reinstallIfStale: waiting for in-flight reinstall");
        co_await flight->finished;
        co_return;
    }
    auto flight = std::make_shared<Flight>(*sched_);
    // Set before the task can suspend, so a second caller finds it.
    inFlightReinstall_ = flight;
    const auto alive = lifetime_.token();
    runFlight(this, alive, flight, force);
    co_await flight->finished;
    if (!alive.cancelled() && inFlightReinstall_ == flight) {
        inFlightReinstall_.reset();
    }
}

runtime::Task<> HelperManager::runFlight(HelperManager* self, runtime::CancelToken alive,
                                         std::shared_ptr<Flight> flight, bool force) {
    co_await performReinstall(self, alive, force);
    // The manager may be gone by now; the flight is not. Waiters go on in later passes.
    flight->finished.complete();
}

runtime::Task<> HelperManager::performReinstall(HelperManager* self, runtime::CancelToken alive,
                                                bool force) {
    self->refreshStatus();
    if (self->status.get().kind() == InstallStatus::Kind::requiresApproval) {
        Log::info(logcat::helperClient,
                  "performReinstall: daemon awaiting approval; guiding to Settings, NOT "
                  "re-registering");
        self->openApproval();
        co_return;
    }
    if (force) {
        Log::info(logcat::helperClient, "Forced helper reinstall requested");
    } else {
        const std::string installed = co_await self->versionWithTimeout(kCheckTimeout);
        if (alive.cancelled()) {
            co_return;
        }
        const bool stale = installed != kExpectedVersion;
        const bool broken = self->status.get().kind() != InstallStatus::Kind::enabled;
        if (!stale && !broken) {
            Log::info(logcat::helperClient,
                      fmt::format("Helper healthy at v{}; no reinstall needed", installed));
            co_return;
        }
        Log::info(logcat::helperClient,
                  fmt::format("Helper needs reinstall: versionStale={} statusBroken={} "
                              "installed={} expected={} status={}",
                              boolText(stale), boolText(broken), installed, kExpectedVersion,
                              self->status.get().description()));
    }

    self->isInstalling.set(true);
    // Our own connection goes first: the daemon ends by itself only once its last connection has
    // closed, and this one would keep the old daemon serving us.
    self->dropConnection();
    const auto unregisterError = co_await self->registry_->unregisterService();
    if (alive.cancelled()) {
        co_return;
    }
    if (unregisterError) {
        Log::error(logcat::helperClient,
                   fmt::format("Helper unregister failed: {}", *unregisterError));
    }
    co_await self->sched_->sleep(kSettlePause, alive);
    if (alive.cancelled()) {
        co_return;
    }
    self->refreshStatus();
    self->registerHelper();
    co_await self->sched_->sleep(kSettlePause, alive);
    if (alive.cancelled()) {
        co_return;
    }
    self->refreshStatus();
    const bool aliveAfter = co_await self->pingWithTimeout(kCheckTimeout);
    if (alive.cancelled()) {
        co_return;
    }
    Log::info(logcat::helperClient,
              fmt::format("Post-reinstall liveness: status={} alive={} force={}",
                          self->status.get().description(), boolText(aliveAfter), boolText(force)));
    if (!aliveAfter || self->status.get().kind() != InstallStatus::Kind::enabled) {
        self->openApproval();
    }
    self->isInstalling.set(false);
}

runtime::Task<HelperReadiness> HelperManager::ensureHelperReady() {
    const auto alive = lifetime_.token();
    if (co_await pingWithTimeout(kCheckTimeout)) {
        co_return HelperReadiness::ready;
    }
    if (alive.cancelled()) {
        co_return HelperReadiness::notResponding;
    }
    refreshStatus();
    if (status.get().kind() == InstallStatus::Kind::requiresApproval) {
        openApproval();
        co_return HelperReadiness::needsApproval;
    }
    co_await reinstallIfStale(true);
    if (alive.cancelled()) {
        co_return HelperReadiness::notResponding;
    }
    if (co_await pingWithTimeout(kCheckTimeout)) {
        co_return HelperReadiness::ready;
    }
    if (alive.cancelled()) {
        co_return HelperReadiness::notResponding;
    }
    refreshStatus();
    co_return status.get().kind() == InstallStatus::Kind::requiresApproval
        ? HelperReadiness::needsApproval
        : HelperReadiness::notResponding;
}

void HelperManager::openApproval(ApprovalCause cause) {
    if (launchCheckRunning_ && cause == ApprovalCause::repair) {
        Log::info(logcat::helperClient,
                  "openApproval: launch-time helper check running; not asking for approval now");
        return;
    }
    if (approvalRunning_) {
        Log::info(logcat::helperClient, "openApproval: approval already in progress");
        return;
    }
    approvalRunning_ = true;
    if (!approvalStarted.get()) {
        approvalStarted.set(true);
    }
    runApproval(this, lifetime_.token());
}

runtime::Task<> HelperManager::runApproval(HelperManager* self, runtime::CancelToken alive) {
    Log::info(logcat::helperClient, "openApproval: asking for approval of the helper");
    // (Built outside the co_await: g++ 12 mishandles braced lists there.)
    std::vector<std::string> arguments{self->options_.setupToolPath, "approve"};
    const auto result =
        co_await self->runner_->run(self->options_.pkexecPath, std::move(arguments));
    if (alive.cancelled()) {
        co_return;
    }
    Log::info(logcat::helperClient, fmt::format("openApproval: approval ended (started={} exit={})",
                                                boolText(result.started), result.exitCode));
    self->approvalRunning_ = false;
    self->refreshStatus();
}

} // namespace velmo::helperclient
