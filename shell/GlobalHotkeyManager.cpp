#include "shell/GlobalHotkeyManager.h"

#include "core/AppSettings.h"
#include "core/HotkeyKeysyms.h"
#include "runtime/Log.h"

#include <fmt/format.h>

namespace velmo::shell {

using runtime::Log;
using runtime::logcat::hotkey;

GlobalHotkeyManager::GlobalHotkeyManager(runtime::Scheduler& scheduler,
                                         platform::HotkeyBackend& backend,
                                         const core::AppSettings& settings)
    : sched_(scheduler), backend_(backend), settings_(settings) {
    const auto alive = lifetime_.token();
    backend_.setFailureHandler([this, alive](const platform::HotkeyGrabError& error) {
        if (alive.cancelled() || !registered_) {
            return;
        }
        registered_ = false;
        Log::error(hotkey, fmt::format("RegisterEventHotKey failed ({}) for {}", error.code,
                                       registeredCombo_));
    });
}

GlobalHotkeyManager::~GlobalHotkeyManager() {
    backend_.setFailureHandler(nullptr);
    if (registered_) {
        backend_.ungrab();
    }
}

void GlobalHotkeyManager::registerCombo(const std::string& combo, std::function<void()> trigger) {
    unregister();
    lastTrigger_ = trigger;
    const auto parsed = core::parseCombo(combo);
    const auto key = parsed ? core::hotkeyKeyFor(*parsed) : std::nullopt;
    if (!key) {
        Log::info(hotkey, fmt::format("hotkey parse failed for combo {}", combo));
        return;
    }
    trigger_ = std::move(trigger);
    const auto alive = lifetime_.token();
    const auto error = backend_.grab(*key, [this, alive] {
        // The press is handed on, never run inside the window system's event handling.
        sched_.post([this, alive] {
            if (!alive.cancelled()) {
                fireTrigger();
            }
        });
    });
    if (error) {
        Log::error(hotkey,
                   fmt::format("RegisterEventHotKey failed ({}) for {}", error->code, combo));
        return;
    }
    registered_ = true;
    registeredCombo_ = combo;
    Log::info(hotkey, fmt::format("hotkey registered: {}", combo));
}

void GlobalHotkeyManager::unregister() {
    if (registered_) {
        backend_.ungrab();
        registered_ = false;
    }
    trigger_ = nullptr;
}

void GlobalHotkeyManager::fireTrigger() {
    if (trigger_) {
        trigger_();
    }
}

void GlobalHotkeyManager::suspendForRecording() {
    recording_ = true;
    auto keep = lastTrigger_;
    unregister();
    lastTrigger_ = std::move(keep);
}

void GlobalHotkeyManager::resumeAfterRecording() {
    if (!recording_) {
        return;
    }
    recording_ = false;
    if (lastTrigger_) {
        registerCombo(settings_.globalHotkeyCombo.get(), lastTrigger_);
    }
}

} // namespace velmo::shell
