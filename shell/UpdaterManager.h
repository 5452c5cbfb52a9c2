#pragma once

#include "platform/UpdateChecker.h"
#include "runtime/CancelToken.h"
#include "runtime/Published.h"
#include "runtime/UserDefaults.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::shell {

// True when the build carries an update key: not empty and not the placeholder.
bool updateKeyConfigured(std::string_view key);
// True when the build can check at all: a key as above and an https feed address.
bool updatesConfigured(std::string_view key, std::string_view feedUrl);

// Shows what a check found.
class UpdatePresenter {
public:
    virtual ~UpdatePresenter() = default;
    // A newer, correctly signed release: its version, notes and a way to download it.
    virtual void showUpdate(const platform::UpdateInfo& update) = 0;
    // After a check the user asked for, when nothing newer exists.
    virtual void showNoUpdate() = 0;
};

// Update checks: hourly on their own, once in the background ten seconds after start when
// onboarding is done, and when the user asks. Publishes when the last check ended and why it
// failed. Present only when the build is configured for updates. Main thread only.
class UpdaterManager {
public:
    static constexpr std::chrono::seconds kCheckInterval{3600};
    static constexpr std::chrono::seconds kBackgroundCheckDelay{10};

    struct Dependencies {
        runtime::Scheduler& scheduler;
        runtime::UserDefaults& defaults;
        // Null when the build has no update key: then no check ever runs.
        platform::UpdateChecker* checker = nullptr;
        UpdatePresenter* presenter = nullptr;
        // The diagnostics log (level, message).
        std::function<void(std::string_view, std::string_view)> diagnosticsLog;
    };

    explicit UpdaterManager(Dependencies deps);
    UpdaterManager(const UpdaterManager&) = delete;
    UpdaterManager& operator=(const UpdaterManager&) = delete;

    bool isConfigured() const { return deps_.checker != nullptr; }

    runtime::Published<std::optional<std::string>> lastUpdateError;
    runtime::Published<std::optional<runtime::WallTime>> lastUpdateCheck;

    // The user's "Check for Updates…"; does nothing when not configured.
    void checkForUpdates();
    void checkInBackgroundIfReady();
    bool canCheckNow() const { return isConfigured() && !inFlight_; }

private:
    void startCheck();
    void finished(const platform::UpdateCheckResult& result);
    void recordCheckSuccess();
    void recordCheckFailure(const std::string& text);
    void armAutomaticCheck();

    Dependencies deps_;
    bool inFlight_ = false;
    bool userWaiting_ = false;
    std::optional<std::string> lastShownVersion_;
    runtime::Cancellable automatic_;
    runtime::Cancellable background_;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::shell
