#pragma once

#include "core/AppSettings.h"
#include "core/OnboardingFlowState.h"
#include "helperclient/HelperManager.h"
#include "platform/fake/FakePlatform.h"
#include "shell/NudgeNotifier.h"
#include "shell/PolishRoutine.h"
#include "tests/design/KitFixture.h"
#include "windows/onboarding/HelperScreenModel.h"
#include "windows/onboarding/OnboardingPreview.h"
#include "windows/onboarding/OnboardingWindowController.h"

#include <set>
#include <string>

namespace velmo::windows::testing {

// The onboarding's services over the fake machine, in virtual time: a real helper client on the
// fake service registry and process runner, a real flow state, preview and notifier.
struct OnboardingRig : design::testing::KitFixture {
    static constexpr const char* kInstalledApp = "/usr/bin/velmo";
    static constexpr const char* kSetupTool = "/usr/libexec/velmo/velmo-helper-setup";

    platform::FakePlatform machine{sched};
    // Where this process runs from; the installed place unless a test moves it.
    std::string exe = kInstalledApp;
    std::set<std::string> files{kInstalledApp};
    helperclient::HelperManager helper{sched, machine.connectorFake, machine.registryFake,
                                       machine.runnerFake, helperOptions()};
    core::OnboardingFlowState flow{sched, machine.defaultsFake};
    OnboardingPreview preview{sched};
    core::AppSettings settings{machine.defaultsFake, sched};
    shell::PolishRoutine polishRoutine{{helper, machine.audioFake, [] {}}};
    shell::NudgeNotifier nudges{{sched, machine.notifierFake, helper, settings, polishRoutine}};

    helperclient::HelperManagerOptions helperOptions() {
        helperclient::HelperManagerOptions o;
        o.setupToolPath = kSetupTool;
        o.installedAppPath = kInstalledApp;
        o.executablePath = [this] { return exe; };
        return o;
    }
    std::function<bool(const std::string&)> fileExists() {
        return [this](const std::string& p) { return files.count(p) > 0; };
    }
    HelperScreenServices services() {
        return {sched,
                helper,
                flow,
                preview,
                nudges,
                machine.announcerFake,
                machine.desktopFake,
                kInstalledApp,
                fileExists()};
    }
    OnboardingWindowController::Dependencies controllerDeps() {
        return {kit,
                sched,
                flow,
                preview,
                helper,
                nudges,
                machine.announcerFake,
                machine.desktopFake,
                kInstalledApp,
                fileExists()};
    }

    // The registry reports `raw` from now on, and the client has read it.
    void setStatus(int raw) {
        machine.registryFake.rawStatus = raw;
        helper.refreshStatus();
        sched.runPending();
    }
    int registryCalls(const std::string& call) const {
        const auto& calls = machine.registryFake.calls;
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    const std::vector<std::string>& announced() const { return machine.announcerFake.announced; }
};

} // namespace velmo::windows::testing
