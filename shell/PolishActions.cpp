#include "shell/PolishActions.h"

#include "core/AppSettings.h"
#include "helperclient/HelperManager.h"
#include "monitor/MemorySnapshot.h"
#include "shell/PolishRoutine.h"

namespace velmo::shell {

PolishActions::PolishActions(Dependencies deps) : deps_(std::move(deps)) {}

void PolishActions::onMemorySample(const monitor::MemorySnapshot& snapshot) {
    if (!deps_.settings.autoClear.get() && !deps_.settings.autoRefreshOnPressure.get()) {
        return;
    }
    if (snapshot.pressureLevel == monitor::MemoryPressureLevel::normal) {
        return;
    }
    autoRefreshIfNeeded();
}

void PolishActions::autoRefreshIfNeeded() {
    const auto now = deps_.scheduler.wallNow();
    // A stamp in the future (a clock set back) counts as recent, so it holds off until five
    // minutes after that time rather than polishing on every sample.
    if (const auto last = deps_.settings.lastAutoRefresh(); last && now - *last < kAutoInterval) {
        return;
    }
    if (!(deps_.helper.status.get() == helperclient::InstallStatus::enabled())) {
        return;
    }
    // Stamped before anything is awaited: the samples that arrive meanwhile find it.
    deps_.settings.setLastAutoRefresh(now);
    deps_.routine.run(PolishRoutine::kAutomatic);
}

void PolishActions::clearNow() {
    if (deps_.helper.status.get() == helperclient::InstallStatus::enabled()) {
        deps_.routine.run(PolishRoutine::kClearNow);
        return;
    }
    deps_.alert(kHelperMissingText);
}

} // namespace velmo::shell
