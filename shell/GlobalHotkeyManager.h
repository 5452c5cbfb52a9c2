#pragma once

#include "core/HotkeyCombo.h"
#include "core/HotkeyRecordingGate.h"
#include "platform/HotkeyBackend.h"
#include "runtime/CancelToken.h"
#include "runtime/Scheduler.h"

#include <functional>
#include <string>

namespace velmo::core {
class AppSettings;
}

namespace velmo::shell {

// Turns the shortcut setting into one system-wide hot key and runs a trigger on the main loop
// at each press. Main thread only.
class GlobalHotkeyManager final : public core::HotkeyRecordingGate {
public:
    GlobalHotkeyManager(runtime::Scheduler& scheduler, platform::HotkeyBackend& backend,
                        const core::AppSettings& settings);
    ~GlobalHotkeyManager() override;
    GlobalHotkeyManager(const GlobalHotkeyManager&) = delete;
    GlobalHotkeyManager& operator=(const GlobalHotkeyManager&) = delete;

    // Replaces whatever was registered by the hot key of `combo`.
    void registerCombo(const std::string& combo, std::function<void()> trigger);
    void unregister();
    void fireTrigger();

    bool isRegistered() const { return registered_; }
    bool hasTrigger() const { return static_cast<bool>(trigger_); }

    void suspendForRecording() override;
    void resumeAfterRecording() override;

private:
    runtime::Scheduler& sched_;
    platform::HotkeyBackend& backend_;
    const core::AppSettings& settings_;
    std::function<void()> trigger_;
    // What the launch sequence asked to run, kept across a recording and a rejected combo so a
    // newly recorded combo can be put in place.
    std::function<void()> lastTrigger_;
    std::string registeredCombo_;
    bool registered_ = false;
    bool recording_ = false;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::shell
