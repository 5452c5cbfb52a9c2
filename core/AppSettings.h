#pragma once

#include "core/StoredSetting.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmo::core {

// The one settings store. Each setting is read once at construction; a value of the wrong type
// under its key reads as absent.
class AppSettings {
public:
    static constexpr std::int64_t kDefaultIdleThresholdMinutes = 60;
    static constexpr const char* kDefaultHotkeyCombo = "opt+shift+C";
    static constexpr const char* kLastAutoRefreshKey = "lastAutoRefresh";

    AppSettings(runtime::UserDefaults& defaults, runtime::Scheduler& scheduler);
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    runtime::UserDefaults& defaults() const { return *defaults_; }

    // The Boolean under `key` when it holds one, else `fallback`.
    bool boolWithDefault(const std::string& key, bool fallback) const;

    // Kept straight in the defaults: no copy in memory, not published.
    std::optional<runtime::DefaultsDate> lastAutoRefresh() const;
    void setLastAutoRefresh(std::optional<std::chrono::system_clock::time_point> when);

private:
    runtime::UserDefaults* defaults_;

public:
    StoredSetting<bool> autoClear;
    StoredSetting<bool> gentleNudges;
    StoredSetting<bool> quietDuringFocus;
    StoredSetting<bool> hapticFeedback;
    StoredSetting<bool> edgeGlow;
    StoredSetting<bool> autoRefreshOnPressure;
    StoredSetting<std::int64_t> idleThresholdMinutes;
    StoredSetting<std::string> globalHotkeyCombo;
    StoredSetting<bool> launchAtLogin;
    StoredSetting<bool> quitHiddenAppsOnClear;
};

} // namespace velmo::core
