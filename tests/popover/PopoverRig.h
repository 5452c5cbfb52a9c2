/*
 * Wires a PopoverModel to fakes under a manual, virtual-time scheduler. The helper manager talks
 * to a fake connector whose replies come from per-operation scripts, and the monitor's refreshes
 * are traced. build() subscribes to the model and to the close and size notifications, opens the
 * popover, runs one second, then marks. Each later event is stamped with milliseconds since the
 * mark, so tests compare exact timelines. noteChanges records only transitions of sentence,
 * percentage, releasing and celebration scale, against the last values it saw.
 */
#pragma once

#include "core/AppSettings.h"
#include "core/ClearState.h"
#include "core/StateKeys.h"
#include "design/values/Animation.h"
#include "helperclient/HelperManager.h"
#include "platform/fake/FakeHaptics.h"
#include "platform/fake/FakeHelperConnector.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/fake/FakeServiceRegistry.h"
#include "popover/PopoverModel.h"
#include "runtime/ManualScheduler.h"
#include "runtime/NotificationCenter.h"
#include "runtime/UserDefaults.h"
#include "shell/AppQuitter.h"
#include "shell/PolishRoutine.h"
#include "tests/popover/FakePopoverMonitor.h"
#include "tests/popover/PolishFakes.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <memory>
#include <string>
#include <vector>

namespace velmo::test {

// The popover's model over fakes in virtual time, with a trace of what it shows, sends and
// posts, each stamped with the milliseconds since `mark()`.
struct PopoverRig {
    struct Event {
        long ms;
        std::string what;
        bool operator==(const Event&) const = default;
    };

    // The defaults are an enabled helper, the ceremony already shown, and one reading of 16 GB
    // total with 8 GB free. Tests change these before build().
    PopoverRig() {
        helper.status.set(helperclient::InstallStatus::enabled());
        defaults.set(core::kHasShownLaunchCeremonyKey, true);
        memory.push(16'000'000'000, 8'000'000'000);
        // Every request the connector sends is answered through answer(), which also records the
        // send.
        connector.autoReply = [this](const protocol::Request& r) { return answer(r); };
        // Each refresh is traced first, then passed on to the test's own hook, if it set one.
        monitor.onRefresh = [this] {
            record("refresh");
            if (onRefresh) {
                onRefresh();
            }
        };
    }

    // Builds the model with the monitor at `ring`, opens the popover once and lets it settle.
    void build(double ring = 0.7) {
        monitor.ringProgress().set(ring);
        model = std::make_unique<popover::PopoverModel>(popover::PopoverModel::Dependencies{
            sched, notifications, clock, monitor, helper, settings, clearState, apps, quitter,
            settingsWindow, routine, haptics, celebration, memory});
        watch = model->observe([this] { noteChanges(); });
        closes = notifications.observe(core::kVelmoClosePopover,
                                       [this](const std::any&) { record("close"); });
        sizes = notifications.observe<core::PopoverSize>(
            core::kVelmoPopoverSize,
            [this](const core::PopoverSize& s) { record(fmt::format("size {}", s.height)); });
        model->appear();
        // One second lets the appearance finish. The mark that follows drops its events from the
        // trace.
        sched.advance(std::chrono::seconds(1));
        mark();
    }

    void mark() {
        start = sched.now();
        trace.clear();
    }
    long ms() const {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(sched.now() - start).count());
    }
    void record(std::string what) { trace.push_back({ms(), std::move(what)}); }
    // Runs everything due until `at` milliseconds after the mark.
    void advanceTo(long at) { sched.advance(std::chrono::milliseconds(at - ms())); }

    std::vector<Event> eventsStartingWith(const std::string& prefix) const {
        std::vector<Event> out;
        for (const auto& e : trace) {
            if (e.what.starts_with(prefix)) {
                out.push_back(e);
            }
        }
        return out;
    }
    // Counts requests of one operation among everything the connector has sent.
    int sent(protocol::Operation op) const {
        return static_cast<int>(std::count_if(connector.sent.begin(), connector.sent.end(),
                                              [op](const auto& r) { return r.operation == op; }));
    }

    // How the daemon answers one operation: after a delay, never, or by closing the connection
    // at a moment.
    struct Script {
        enum class Kind { reply, never, closeAt };
        Kind kind = Kind::reply;
        std::chrono::milliseconds at{100};
        protocol::HelperReply reply{0, "ok"};
    };
    // The reply text defaults to "ok".
    static Script replyAt(long at, int code, std::string text = "ok") {
        return {Script::Kind::reply, std::chrono::milliseconds(at), {code, std::move(text)}};
    }
    static Script never() { return {Script::Kind::never, {}, {}}; }
    static Script closedAt(long at) {
        return {Script::Kind::closeAt, std::chrono::milliseconds(at), {}};
    }

    Script flushScript = replyAt(100, 0, "DNS cache flushed");
    Script purgeScript = replyAt(500, 0, "sync ok\npurge: ok");

    // Returns the delay and reply for a scripted answer. It returns nullopt when no reply will
    // come, including when the connection is interrupted later.
    std::optional<std::pair<runtime::Duration, protocol::HelperReply>>
    answer(const protocol::Request& r) {
        // Any operation other than flushDNS is treated as the purge.
        const bool flush = r.operation == protocol::Operation::flushDNS;
        record(flush ? "send flush" : "send purge");
        const Script& s = flush ? flushScript : purgeScript;
        switch (s.kind) {
        case Script::Kind::reply:
            return std::pair{runtime::Duration(s.at), s.reply};
        case Script::Kind::never:
            return std::nullopt;
        case Script::Kind::closeAt:
            // The timer is kept in `timers` so the interrupt fires at `at`, while the request gets
            // no answer.
            timers.push_back(sched.after(s.at, [this] { connector.interrupt(); }));
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Compares each watched value with the one last seen, so an unchanged value adds nothing to
    // the trace.
    void noteChanges() {
        const auto& s = model->state();
        if (s.postClearSentence() != sentence) {
            sentence = s.postClearSentence();
            record("sentence " + sentence.value_or("none"));
        }
        if (s.postClearPercentage() != percentage) {
            percentage = s.postClearPercentage();
            record("percentage " + (percentage ? std::to_string(*percentage) : "none"));
        }
        if (s.isReleasing() != releasing) {
            releasing = s.isReleasing();
            record(releasing ? "releasing" : "released");
        }
        // Compares the target rather than the animated value, so a scale change is recorded once,
        // when it is set.
        if (s.celebrationScale().target() != scale) {
            scale = s.celebrationScale().target();
            record(fmt::format("scale {}", scale));
        }
    }

    LogCapture log;
    // Declared before everything that takes it, so it outlives them all.
    runtime::ManualScheduler sched;
    runtime::NotificationCenter notifications{sched};
    runtime::MemoryDefaults defaults;
    core::AppSettings settings{defaults, sched};
    core::ClearState clearState{sched};
    design::AnimationClock clock{sched};
    FakePopoverMonitor monitor{sched};
    platform::FakeHelperConnector connector{sched};
    platform::FakeServiceRegistry registry;
    platform::FakeProcessRunner runner{sched};
    helperclient::HelperManager helper{sched, connector, registry, runner, {}};
    ScriptedAudio audio{sched};
    shell::PolishRoutine routine{{helper, audio, [this] { monitor.refresh(); }}};
    platform::FakeHaptics haptics;
    RecordingCelebration celebration;
    platform::FakeRunningAppRegistry apps{sched};
    shell::AppQuitter quitter{apps};
    ScriptedMemory memory;
    RecordingSettingsWindow settingsWindow;
    std::function<void()> onRefresh;
    std::vector<runtime::Cancellable> timers;

    // Initialised from sched, which is declared earlier, so ms() is valid even before the first
    // mark.
    runtime::SteadyTime start = sched.now();
    std::vector<Event> trace;
    std::optional<std::string> sentence;
    std::optional<int> percentage;
    bool releasing = false;
    // Starts at 1, so only a target other than 1 is recorded as a scale.
    double scale = 1;

    // Declared after every dependency, so the model is destroyed before them. The subscriptions
    // below are destroyed before the model.
    std::unique_ptr<popover::PopoverModel> model;
    runtime::Subscription watch;
    runtime::Subscription closes;
    runtime::Subscription sizes;
};

} // namespace velmo::test
