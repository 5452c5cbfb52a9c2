#include "shell/GlobalHotkeyManager.h"
#include "core/AppSettings.h"
#include "core/HotkeyKeysyms.h"
#include "platform/fake/FakeHotkeyBackend.h"
#include "runtime/Log.h"
#include "runtime/ManualScheduler.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using velmo::core::HotkeyCombo;
using velmo::platform::HotkeyGrabError;
using velmo::platform::HotkeyKey;
using velmo::runtime::Log;
using velmo::shell::GlobalHotkeyManager;
namespace mod = velmo::platform::hotkeymod;
namespace mask = velmo::core::hotkeymask;

namespace {

TEST(HotkeyKeysyms, EveryKeyOfTheGrammarHasItsKeysym) {
    struct Case {
        const char* token;
        std::uint32_t keysym;
    };
    const Case cases[] = {
        {"A", 'a'},    {"C", 'c'},      {"M", 'm'},      {"Z", 'z'},         {"0", '0'},
        {"5", '5'},    {"9", '9'},      {"SPACE", 0x20}, {"RETURN", 0xff0d}, {"ENTER", 0xff0d},
        {"↩", 0xff0d}, {"TAB", 0xff09}, {"⇥", 0xff09},   {"⌫", 0xff08},      {"⌦", 0xffff},
        {"↖", 0xff50}, {"↘", 0xff57},   {"⇞", 0xff55},   {"⇟", 0xff56},      {"←", 0xff51},
        {"→", 0xff53}, {"↓", 0xff54},   {"↑", 0xff52},
    };
    for (const auto& c : cases) {
        const auto code = velmo::core::hotkeyKeyCode(c.token);
        ASSERT_TRUE(code) << c.token;
        EXPECT_EQ(velmo::core::keysymForKeyCode(*code), c.keysym) << c.token;
    }
    // Every letter and digit the grammar knows maps to a distinct keysym.
    std::set<std::uint32_t> seen;
    for (char ch : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
        const auto sym =
            velmo::core::keysymForKeyCode(*velmo::core::hotkeyKeyCode(std::string(1, ch)));
        ASSERT_TRUE(sym) << ch;
        EXPECT_TRUE(seen.insert(*sym).second) << ch;
    }
}

TEST(HotkeyKeysyms, CmdIsSuperAndOptIsAlt) {
    EXPECT_EQ(velmo::core::hotkeyKeyFor(HotkeyCombo{8, mask::option | mask::shift}),
              (HotkeyKey{'c', mod::alt | mod::shift}));
    EXPECT_EQ(velmo::core::hotkeyKeyFor(HotkeyCombo{126, 6912}),
              (HotkeyKey{0xff52, mod::control | mod::alt | mod::shift | mod::super}));
    EXPECT_EQ(velmo::core::hotkeyKeyFor(HotkeyCombo{40, mask::command}),
              (HotkeyKey{'k', mod::super}));
    EXPECT_EQ(velmo::core::hotkeyKeyFor(HotkeyCombo{999, mask::command}), std::nullopt);
}

class Hotkeys : public ::testing::Test {
protected:
    bool logged(const std::string& line) const { return logCapture.contains(line); }

    velmo::test::LogCapture logCapture;
    std::vector<std::string>& logs = logCapture.lines;
    velmo::runtime::ManualScheduler sched;
    velmo::runtime::MemoryDefaults defaults;
    velmo::core::AppSettings settings{defaults, sched};
    velmo::platform::FakeHotkeyBackend backend;
    int fired = 0;
    GlobalHotkeyManager manager{sched, backend, settings};
};

TEST_F(Hotkeys, APressRunsTheTriggerOnALaterPass) {
    manager.registerCombo("opt+shift+C", [this] { ++fired; });
    EXPECT_TRUE(logged("hotkey registered: opt+shift+C"));
    EXPECT_EQ(backend.current, (HotkeyKey{'c', mod::alt | mod::shift}));
    ASSERT_TRUE(backend.press());
    EXPECT_EQ(fired, 0);
    sched.runPending();
    EXPECT_EQ(fired, 1);
}

TEST_F(Hotkeys, ARejectedComboLeavesNothingAndAValidOneAfterItIsInstalled) {
    manager.registerCombo("opt+shift+C", [this] { ++fired; });
    for (const char* bad : {"C", "shift+A", "cmd+F5"}) {
        manager.registerCombo(bad, [this] { ++fired; });
        EXPECT_TRUE(logged(std::string("hotkey parse failed for combo ") + bad));
        EXPECT_FALSE(backend.current);
        EXPECT_FALSE(manager.isRegistered());
        EXPECT_FALSE(manager.hasTrigger());
    }
    manager.registerCombo("cmd+K", [this] { ++fired; });
    EXPECT_EQ(backend.current, (HotkeyKey{'k', mod::super}));
    // The same combo twice leaves exactly one grab.
    manager.registerCombo("cmd+K", [this] { ++fired; });
    backend.press();
    sched.runPending();
    EXPECT_EQ(fired, 1);
}

TEST_F(Hotkeys, ARefusedGrabLogsTheErrorCodeAndKeepsTheTrigger) {
    backend.failWith = HotkeyGrabError{10, "held by another client"};
    manager.registerCombo("opt+shift+C", [this] { ++fired; });
    EXPECT_TRUE(logged("RegisterEventHotKey failed (10) for opt+shift+C"));
    EXPECT_FALSE(manager.isRegistered());
    EXPECT_TRUE(manager.hasTrigger());
    manager.unregister();
    EXPECT_FALSE(manager.hasTrigger());
}

TEST_F(Hotkeys, ALaterRefusalFromTheDesktopIsLoggedLikeAnImmediateOne) {
    manager.registerCombo("cmd+K", [this] { ++fired; });
    ASSERT_TRUE(manager.isRegistered());
    backend.failLater(HotkeyGrabError{1, "the user declined the shortcut"});
    EXPECT_TRUE(logged("RegisterEventHotKey failed (1) for cmd+K"));
    EXPECT_FALSE(manager.isRegistered());
    EXPECT_FALSE(backend.press());
}

TEST_F(Hotkeys, RecordingSilencesTheKeyAndPutsBackTheSettingsCombo) {
    manager.registerCombo(settings.globalHotkeyCombo.get(), [this] { ++fired; });
    velmo::core::HotkeyRecordingGate& gate = manager;
    gate.suspendForRecording();
    EXPECT_FALSE(backend.current);
    EXPECT_FALSE(backend.press());
    settings.globalHotkeyCombo.set("ctrl+opt+↑");
    gate.resumeAfterRecording();
    EXPECT_EQ(backend.current, (HotkeyKey{0xff52, mod::control | mod::alt}));
    backend.press();
    sched.runPending();
    EXPECT_EQ(fired, 1);
    // A second resume without a recording changes nothing.
    const auto grabs = backend.grabs.size();
    gate.resumeAfterRecording();
    EXPECT_EQ(backend.grabs.size(), grabs);
}

TEST_F(Hotkeys, APressAfterTheManagerIsGoneRunsNothing) {
    auto other = std::make_unique<GlobalHotkeyManager>(sched, backend, settings);
    other->registerCombo("cmd+K", [this] { ++fired; });
    backend.press();
    other.reset();
    sched.runPending();
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(backend.current);
}

} // namespace
