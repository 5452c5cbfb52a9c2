/*
 * Builds every stored setting from the user defaults at construction: each StoredSetting gets the
 * scheduler, the defaults, its key and a first value read here. Booleans read as false when
 * absent, except the two that boolWithDefault gives true. The idle threshold and hotkey combo fall
 * back to the class constants. The last auto-refresh date skips the StoredSetting wrappers and
 * goes straight to the defaults.
 */
#include "core/AppSettings.h"

namespace velmo::core {
namespace {

bool readBool(const runtime::UserDefaults& d, const char* key) {
    return d.boolValue(key).value_or(false);
}

std::int64_t readMinutes(const runtime::UserDefaults& d) {
    const auto v = d.integer("idleThresholdMinutes").value_or(0);
    // Zero, negative or missing values all become the default: stored 0 or -5 gives 60, stored 15
    // stays 15.
    return v <= 0 ? AppSettings::kDefaultIdleThresholdMinutes : v;
}

} // namespace

// boolWithDefault is called while members are still being initialised; that works only because
// defaults_ is declared before every StoredSetting, so it is set first.
AppSettings::AppSettings(runtime::UserDefaults& d, runtime::Scheduler& s)
    : defaults_(&d), autoClear(s, d, "autoClear", readBool(d, "autoClear")),
      gentleNudges(s, d, "gentleNudges", readBool(d, "gentleNudges")),
      quietDuringFocus(s, d, "quietDuringFocus", boolWithDefault("quietDuringFocus", true)),
      hapticFeedback(s, d, "hapticFeedback", boolWithDefault("hapticFeedback", true)),
      edgeGlow(s, d, "edgeGlow", readBool(d, "edgeGlow")),
      autoRefreshOnPressure(s, d, "autoRefreshOnPressure", readBool(d, "autoRefreshOnPressure")),
      idleThresholdMinutes(s, d, "idleThresholdMinutes", readMinutes(d)),
      globalHotkeyCombo(s, d, "globalHotkeyCombo",
                        d.string("globalHotkeyCombo").value_or(kDefaultHotkeyCombo)),
      launchAtLogin(s, d, "launchAtLogin", readBool(d, "launchAtLogin")),
      quitHiddenAppsOnClear(s, d, "quitHiddenAppsOnClear", readBool(d, "quitHiddenAppsOnClear")) {}

bool AppSettings::boolWithDefault(const std::string& key, bool fallback) const {
    return defaults_->boolValue(key).value_or(fallback);
}

std::optional<runtime::DefaultsDate> AppSettings::lastAutoRefresh() const {
    return defaults_->date(kLastAutoRefreshKey);
}

void AppSettings::setLastAutoRefresh(std::optional<std::chrono::system_clock::time_point> when) {
    if (when) {
        defaults_->setDate(kLastAutoRefreshKey, *when);
    } else {
        // An empty optional deletes the key rather than storing a null date.
        defaults_->remove(kLastAutoRefreshKey);
    }
}

} // namespace velmo::core
