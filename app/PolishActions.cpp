#include "app/PolishActions.h"

#include "core/AppSettings.h"
#include "helperclient/HelperManager.h"
#include "monitor/MemorySnapshot.h"
#include "shell/PolishRoutine.h"

#include <QMessageBox>

namespace velmo::app {

PolishActions::PolishActions(Dependencies deps) : deps_(deps) {}

PolishActions::~PolishActions() {
    delete alert_.data();
}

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
    deps_.routine.run(shell::PolishRoutine::kAutomatic);
}

void PolishActions::clearNow() {
    if (deps_.helper.status.get() == helperclient::InstallStatus::enabled()) {
        deps_.routine.run(shell::PolishRoutine::kClearNow);
        return;
    }
    showAlert(kHelperMissingText);
}

void PolishActions::showAlert(const std::string& text) {
    // One alert at a time: a second press of the hot key while it shows adds nothing.
    if (alert_) {
        alert_->raise();
        alert_->activateWindow();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, "Velmo", QString::fromStdString(text),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    alert_ = box;
    // Window-modal to nothing and never run in a nested loop: the app goes on sampling while
    // the alert waits for the user.
    box->open();
}

} // namespace velmo::app
