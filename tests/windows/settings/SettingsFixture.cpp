/*
 * Supplies the settings fixture's members and views with what they need. This includes fixed
 * helper paths and diagnostics folders inside the fixture's temporary directory. It also builds an
 * updater that gets the fake update service only when asked, and the dependency bundle for the
 * view. makeView shows a view and then settles it in virtual time.
 */
#include "tests/windows/settings/SettingsFixture.h"

#include <QApplication>
#include <chrono>

namespace velmo::windows::testing {

helperclient::HelperManagerOptions SettingsFixture::helperOptions() {
    helperclient::HelperManagerOptions o;
    o.setupToolPath = "/usr/libexec/velmo/velmo-helper-setup";
    o.installedAppPath = "/usr/bin/velmo";
    o.executablePath = [] { return std::string("/usr/bin/velmo"); };
    return o;
}

diagnostics::Diagnostics::Options SettingsFixture::diagnosticsOptions() const {
    diagnostics::Diagnostics::Options o;
    o.logFolder = dir.file("log");
    o.crashReportsFolder = dir.file("reports");
    return o;
}

std::unique_ptr<shell::UpdaterManager> SettingsFixture::makeUpdater(bool configured) {
    return std::make_unique<shell::UpdaterManager>(shell::UpdaterManager::Dependencies{
        sched, platform.defaults(), configured ? &platform.updatesFake : nullptr, nullptr, {}});
}

// Dereferences updater, so makeUpdater must have run first; the termination callback only counts
// requests, so a test reads terminationRequests instead of quitting.
SettingsViewDependencies SettingsFixture::dependencies() {
    return {kit,
            notifications,
            settings,
            helper,
            *updater,
            hotkeys,
            diagnostics,
            platform.desktopFake,
            platform.announcerFake,
            platform.hapticsFake,
            [this] { ++terminationRequests; },
            links,
            sneakyApps};
}

// Advancing first fires due timers and animation ticks, sending posted events then delivers the
// layout and update work they queued, and the last run clears tasks those events scheduled.
void SettingsFixture::settle() {
    sched.advance(std::chrono::seconds(3));
    QCoreApplication::sendPostedEvents();
    sched.runPending();
}

std::unique_ptr<VelmoSettingsView> SettingsFixture::makeView(core::VelmoSettingsTab tab) {
    QApplication::setWindowIcon(design::IconBook::appIcon());
    auto view = std::make_unique<VelmoSettingsView>(dependencies(), tab);
    view->show();
    settle();
    return view;
}

} // namespace velmo::windows::testing
