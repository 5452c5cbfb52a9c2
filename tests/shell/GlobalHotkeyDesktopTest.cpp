#include "core/AppSettings.h"
#include "platform/linux/XcbHotkeyBackend.h"
#include "runtime/Log.h"
#include "runtime/QtScheduler.h"
#include "shell/GlobalHotkeyManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using velmo::platform::XcbHotkeyBackend;
using velmo::runtime::Log;

namespace {

std::optional<std::string> realEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Runs the event loop for a while so presses (and any repeats) arrive.
void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

class GlobalHotkeyDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!realEnv("DISPLAY")) {
            GTEST_SKIP() << "no X display";
        }
        Log::setSink([this](auto, std::string_view, std::string_view m) { logs.emplace_back(m); });
    }
    void TearDown() override { Log::setSink({}); }
    bool logged(const std::string& line) const {
        return std::find(logs.begin(), logs.end(), line) != logs.end();
    }

    std::vector<std::string> logs;
    velmo::runtime::QtScheduler sched;
    velmo::runtime::MemoryDefaults defaults;
    velmo::core::AppSettings settings{defaults, sched};
};

TEST_F(GlobalHotkeyDesktop, TheDefaultComboFiresOncePerPressAlsoWhenHeldAndWithNumLock) {
    XcbHotkeyBackend backend(realEnv);
    ASSERT_TRUE(backend.available());
    velmo::shell::GlobalHotkeyManager manager(sched, backend, settings);
    int fired = 0;
    manager.registerCombo(settings.globalHotkeyCombo.get(), [&] { ++fired; });
    ASSERT_TRUE(manager.isRegistered());

    xdotool({"key", "alt+shift+c"});
    pump(300);
    EXPECT_EQ(fired, 1);
    xdotool({"key", "alt+shift+c"});
    pump(300);
    EXPECT_EQ(fired, 2);

    // Held long enough for the server to repeat it: still one press.
    xdotool({"keydown", "alt+shift+c", "sleep", "1.2", "keyup", "c", "keyup", "alt+shift"});
    pump(300);
    EXPECT_EQ(fired, 3);

    // Unrelated keys and the key without its modifiers do nothing.
    xdotool({"key", "alt+c", "shift+c", "ctrl+alt+shift+c"});
    pump(300);
    EXPECT_EQ(fired, 3);

    xdotool({"key", "Num_Lock"});
    xdotool({"key", "alt+shift+c"});
    xdotool({"key", "Num_Lock"});
    xdotool({"key", "Caps_Lock"});
    xdotool({"key", "alt+shift+c"});
    xdotool({"key", "Caps_Lock"});
    pump(300);
    EXPECT_EQ(fired, 5);

    manager.unregister();
    xdotool({"key", "alt+shift+c"});
    pump(300);
    EXPECT_EQ(fired, 5);
}

TEST_F(GlobalHotkeyDesktop, AComboAnotherClientHoldsFailsWithTheXErrorCode) {
    // Another client takes alt+shift+c first.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 'c');
    ASSERT_NE(codes, nullptr);
    const xcb_keycode_t code = codes[0];
    std::free(codes);
    const auto altMask = XCB_MOD_MASK_1; // Xvfb's default map puts Alt on Mod1
    std::free(xcb_request_check(
        other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_SHIFT | altMask, code,
                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    xcb_key_symbols_free(symbols);

    XcbHotkeyBackend backend(realEnv);
    velmo::shell::GlobalHotkeyManager manager(sched, backend, settings);
    manager.registerCombo("opt+shift+C", [] {});
    EXPECT_FALSE(manager.isRegistered());
    EXPECT_TRUE(logged("RegisterEventHotKey failed (10) for opt+shift+C"));

    // Nothing of the failed attempt stays grabbed: once the other client lets go, it works. It
    // lets go by a request the server has answered: a disconnection alone may reach the server
    // after the grab that follows it.
    std::free(xcb_request_check(
        other, xcb_ungrab_key_checked(other, code, root, XCB_MOD_MASK_SHIFT | altMask)));
    xcb_disconnect(other);
    manager.registerCombo("opt+shift+C", [] {});
    EXPECT_TRUE(manager.isRegistered());
}

TEST(GlobalHotkeyWayland, NoGrabUnderWayland) {
    XcbHotkeyBackend backend([](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "WAYLAND_DISPLAY") {
            return "wayland-0";
        }
        return realEnv(name);
    });
    EXPECT_FALSE(backend.available());
    EXPECT_TRUE(backend.grab({'c', 0}, [] {}).has_value());
}

} // namespace
