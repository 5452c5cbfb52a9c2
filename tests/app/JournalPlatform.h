/*
 * Presents a test platform that returns the fake machine's backends for everything, except memory,
 * service registry, notifier, hot key and login item, which go through small spies. Each spy
 * appends a named entry to one shared journal and then delegates to the matching fake, so the
 * fake's configuration and results stay in force. Status-item events from the fake are written to
 * the same journal. Tests then check launch order with indexOf and repetitions with count. Only
 * some calls leave an entry: category and handler setters, ungrab and isEnabled forward without
 * one.
 */
#pragma once

#include "platform/fake/FakePlatform.h"

#include <string>
#include <vector>

namespace velmo::test {

// The fake machine, with the backends the launch touches telling one journal what was asked of
// them, in the order it was asked.
class JournalPlatform final : public platform::Platform {
public:
    // The fake is built first from the scheduler; the spies get their back-pointer in the body,
    // and until then their p is null.
    explicit JournalPlatform(runtime::Scheduler& scheduler) : fake(scheduler) {
        fake.statusItemFake.onEvent = [this](const std::string& e) { note(e); };
        // One chained assignment gives all five spies the same owner.
        memorySpy.p = registrySpy.p = notifierSpy.p = hotkeySpy.p = loginSpy.p = this;
    }

    // Entries keep call order and duplicates, which indexOf and count rely on.
    void note(std::string entry) { journal.push_back(std::move(entry)); }
    // The index of the first entry equal to `entry`, or -1.
    int indexOf(const std::string& entry) const {
        for (std::size_t i = 0; i < journal.size(); ++i) {
            if (journal[i] == entry) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // How many times an entry was noted; 0 when never.
    int count(const std::string& entry) const {
        return static_cast<int>(std::count(journal.begin(), journal.end(), entry));
    }

    // Each spy notes first and then returns exactly what the fake returns.
    struct Memory final : platform::MemorySource {
        JournalPlatform* p = nullptr;
        platform::MemoryReading read() override {
            p->note("memory sampled");
            return p->fake.memoryFake.read();
        }
    };
    struct Registry final : platform::ServiceRegistry {
        JournalPlatform* p = nullptr;
        int status() override {
            p->note("helper status");
            return p->fake.registryFake.status();
        }
        std::optional<std::string> registerService() override {
            p->note("helper register");
            return p->fake.registryFake.registerService();
        }
        // The entry is noted when the call is made, not when the returned task finishes.
        runtime::Task<std::optional<std::string>> unregisterService() override {
            p->note("helper unregister");
            return p->fake.registryFake.unregisterService();
        }
    };
    struct Notes final : platform::Notifier {
        JournalPlatform* p = nullptr;
        // Not journaled; forwarded as is.
        void setCategories(std::vector<platform::NotificationCategory> c) override {
            p->fake.notifierFake.setCategories(std::move(c));
        }
        void requestAuthorization(PermissionCompletion done) override {
            p->note("notification permission");
            p->fake.notifierFake.requestAuthorization(std::move(done));
        }
        void post(platform::NotificationRequest r, PostCompletion done) override {
            p->note("notification posted");
            p->fake.notifierFake.post(std::move(r), std::move(done));
        }
        void
        setResponseHandler(std::function<void(const platform::NotificationResponse&)> h) override {
            p->fake.notifierFake.setResponseHandler(std::move(h));
        }
    };
    struct Keys final : platform::HotkeyBackend {
        JournalPlatform* p = nullptr;
        std::optional<platform::HotkeyGrabError> grab(platform::HotkeyKey key,
                                                      std::function<void()> onPress) override {
            p->note("hot key grabbed");
            return p->fake.hotkeyFake.grab(key, std::move(onPress));
        }
        // Ungrab leaves no entry, so only grabs are counted.
        void ungrab() override { p->fake.hotkeyFake.ungrab(); }
        void setFailureHandler(std::function<void(const platform::HotkeyGrabError&)> h) override {
            p->fake.hotkeyFake.setFailureHandler(std::move(h));
        }
    };
    struct Login final : platform::LoginItem {
        JournalPlatform* p = nullptr;
        // Reading the state leaves no entry; only changes are noted, as on or off.
        bool isEnabled() const override { return p->fake.loginItemFake.isEnabled(); }
        std::optional<std::string> setEnabled(bool on) override {
            p->note(on ? "login item on" : "login item off");
            return p->fake.loginItemFake.setEnabled(on);
        }
    };

    // Returns the spy; calls on the fake's own memoryFake bypass the journal.
    platform::MemorySource& memory() override { return memorySpy; }
    platform::CpuSource& cpu() override { return fake.cpu(); }
    platform::ThermalSource& thermal() override { return fake.thermal(); }
    platform::ProcessSource& processes() override { return fake.processes(); }
    platform::ProcessSource& scanProcesses() override { return fake.scanProcesses(); }
    platform::RunningAppRegistry& runningApps() override { return fake.runningApps(); }
    platform::ProcessTerminator& processTerminator() override { return fake.processTerminator(); }
    platform::InstalledApps& installedApps() override { return fake.installedApps(); }
    platform::AudioProbe& audioProbe() override { return fake.audioProbe(); }
    platform::Desktop& desktop() override { return fake.desktop(); }
    // The notifier, hot key and login item below also return spies, not the fake's backends.
    platform::Notifier& notifier() override { return notifierSpy; }
    platform::HotkeyBackend& hotkeyBackend() override { return hotkeySpy; }
    platform::LoginItem& loginItem() override { return loginSpy; }
    platform::AppearanceSource& appearance() override { return fake.appearance(); }
    platform::Announcer& announcer() override { return fake.announcer(); }
    platform::Haptics& haptics() override { return fake.haptics(); }
    platform::Compositor& compositor() override { return fake.compositor(); }
    platform::Screens& screens() override { return fake.screens(); }
    platform::StatusItemHost& statusItem() override { return fake.statusItem(); }
    platform::Clipboard& clipboard() override { return fake.clipboard(); }
    platform::ProcessRunner& processRunner() override { return fake.processRunner(); }
    // The registry spy; the helper connector itself is the fake's and is not journaled.
    platform::ServiceRegistry& serviceRegistry() override { return registrySpy; }
    platform::HelperConnector& helperConnector() override { return fake.helperConnector(); }
    platform::UpdateChecker* updateChecker() override { return fake.updateChecker(); }
    runtime::UserDefaults& defaults() override { return fake.defaults(); }
    std::string homeFolder() const override { return fake.homeFolder(); }

    // Declared before the journal and the spies; the constructor's lambda only captures this, so
    // note() is not called before construction ends.
    platform::FakePlatform fake;
    std::vector<std::string> journal;
    Memory memorySpy;
    Registry registrySpy;
    Notes notifierSpy;
    Keys hotkeySpy;
    Login loginSpy;
};

} // namespace velmo::test
