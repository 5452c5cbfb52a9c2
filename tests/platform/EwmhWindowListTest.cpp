// Runs under Xvfb with openbox (the "desktop" label).
#include "platform/linux/EwmhWindowList.h"
#include "platform/fake/FakeSources.h"
#include "platform/linux/LinuxRunningAppRegistry.h"
#include "platform/linux/XcbClientPids.h"
#include "runtime/ManualScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

using namespace velmo;
using namespace velmo::platform;
using namespace std::chrono_literals;

namespace {

std::optional<std::string> realEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// A client of its own that maps windows the way applications do.
class TestClient {
public:
    TestClient() {
        conn_ = xcb_connect(nullptr, &screenNumber_);
        const xcb_setup_t* setup = xcb_get_setup(conn_);
        auto it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber_; ++i) {
            xcb_screen_next(&it);
        }
        screen_ = it.data;
        auto* cookies = xcb_ewmh_init_atoms(conn_, &ewmh_);
        xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr);
        wmProtocols_ = atom("WM_PROTOCOLS");
        wmDelete_ = atom("WM_DELETE_WINDOW");
        wmChangeState_ = atom("WM_CHANGE_STATE");
    }
    ~TestClient() {
        xcb_ewmh_connection_wipe(&ewmh_);
        xcb_disconnect(conn_);
    }

    xcb_window_t map(std::uint32_t pid, const char* instance, const char* cls, bool takesDelete) {
        const xcb_window_t w = create(instance, cls, takesDelete);
        xcb_ewmh_set_wm_pid(&ewmh_, w, pid);
        xcb_map_window(conn_, w);
        xcb_flush(conn_);
        return w;
    }

    // A window that names no pid, as many Xlib and Xt programs map theirs, with the machine it
    // says it comes from (WM_CLIENT_MACHINE), if any.
    xcb_window_t mapWithoutPid(const char* instance, const std::optional<std::string>& machine) {
        const xcb_window_t w = create(instance, instance, true);
        if (machine) {
            xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE,
                                XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(machine->size()),
                                machine->data());
        }
        xcb_map_window(conn_, w);
        xcb_flush(conn_);
        return w;
    }

    // A window of the desktop itself, as a panel (DOCK) or the background (DESKTOP) maps it.
    xcb_window_t mapFurniture(std::uint32_t pid, const char* instance, xcb_atom_t type) {
        const xcb_window_t w = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, screen_->root, 0, 0, 300, 24, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        std::string wmClass = std::string(instance) + '\0' + instance + '\0';
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        xcb_ewmh_set_wm_pid(&ewmh_, w, pid);
        xcb_ewmh_set_wm_window_type(&ewmh_, w, 1, &type);
        xcb_map_window(conn_, w);
        xcb_flush(conn_);
        return w;
    }
    xcb_ewmh_connection_t& ewmh() { return ewmh_; }
    // Whether the window manager lists `w` among its clients.
    bool listed(xcb_window_t w) {
        xcb_ewmh_get_windows_reply_t list{};
        if (!xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, screenNumber_),
                                            &list, nullptr)) {
            return false;
        }
        const bool found = std::find(list.windows, list.windows + list.windows_len, w) !=
                           list.windows + list.windows_len;
        xcb_ewmh_get_windows_reply_wipe(&list);
        return found;
    }

    void minimise(xcb_window_t w) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = wmChangeState_;
        ev.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
        xcb_send_event(conn_, 0, screen_->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        xcb_flush(conn_);
    }

    void moveToDesktop(xcb_window_t w, std::uint32_t desktop) {
        xcb_ewmh_request_change_wm_desktop(&ewmh_, screenNumber_, w, desktop,
                                           XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        xcb_flush(conn_);
    }

    void ensureDesktops(std::uint32_t n) {
        if (desktopCount() < n) {
            xcb_ewmh_request_change_number_of_desktops(&ewmh_, screenNumber_, n);
            xcb_flush(conn_);
        }
    }

    void switchDesktop(std::uint32_t desktop) {
        xcb_ewmh_request_change_current_desktop(&ewmh_, screenNumber_, desktop, XCB_CURRENT_TIME);
        xcb_flush(conn_);
    }

    std::uint32_t currentDesktop() {
        std::uint32_t d = 0;
        xcb_ewmh_get_current_desktop_reply(
            &ewmh_, xcb_ewmh_get_current_desktop(&ewmh_, screenNumber_), &d, nullptr);
        return d;
    }

    std::uint32_t desktopCount() {
        std::uint32_t n = 0;
        xcb_ewmh_get_number_of_desktops_reply(
            &ewmh_, xcb_ewmh_get_number_of_desktops(&ewmh_, screenNumber_), &n, nullptr);
        return n;
    }

    // True once a WM_DELETE_WINDOW request for `w` has arrived.
    bool receivedDelete(xcb_window_t w) {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
            if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* cm = reinterpret_cast<xcb_client_message_event_t*>(ev);
                if (cm->window == w && cm->type == wmProtocols_ &&
                    cm->data.data32[0] == wmDelete_) {
                    deleted_.push_back(w);
                }
            }
            std::free(ev);
        }
        return std::find(deleted_.begin(), deleted_.end(), w) != deleted_.end();
    }

private:
    xcb_window_t create(const char* instance, const char* cls, bool takesDelete) {
        const xcb_window_t w = xcb_generate_id(conn_);
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, screen_->root, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_EVENT_MASK,
                          &mask);
        std::string wmClass = std::string(instance) + '\0' + cls + '\0';
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        if (takesDelete) {
            xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, wmProtocols_, XCB_ATOM_ATOM, 32, 1,
                                &wmDelete_);
        }
        return w;
    }

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t a = reply ? reply->atom : 0;
        std::free(reply);
        return a;
    }

    xcb_connection_t* conn_ = nullptr;
    int screenNumber_ = 0;
    xcb_screen_t* screen_ = nullptr;
    xcb_ewmh_connection_t ewmh_{};
    xcb_atom_t wmProtocols_ = 0;
    xcb_atom_t wmDelete_ = 0;
    xcb_atom_t wmChangeState_ = 0;
    std::vector<xcb_window_t> deleted_;
};

std::optional<WindowInfo> findWindow(EwmhWindowList& list, xcb_window_t id) {
    for (const auto& w : list.windows()) {
        if (w.id == id) {
            return w;
        }
    }
    return std::nullopt;
}

} // namespace

TEST(EwmhWindowList, WindowsOnScreenMinimisedAndElsewhere) {
    EwmhWindowList list(realEnv);
    ASSERT_TRUE(list.available()) << "needs an X display with a window manager";
    int changes = 0;
    list.setChangeHandler([&] { ++changes; });
    TestClient client;
    const auto shown = client.map(5001, "velmo-shown", "VelmoShown", true);
    const auto minimised = client.map(5002, "velmo-min", "VelmoMin", true);
    const auto elsewhere = client.map(5003, "velmo-away", "VelmoAway", false);
    ASSERT_TRUE(eventually([&] {
        return findWindow(list, shown) && findWindow(list, minimised) &&
               findWindow(list, elsewhere);
    }));
    const auto info = *findWindow(list, shown);
    EXPECT_EQ(info.pid, 5001);
    EXPECT_EQ(info.wmInstance, "velmo-shown");
    EXPECT_EQ(info.wmClass, "VelmoShown");
    EXPECT_TRUE(info.acceptsDelete);
    EXPECT_FALSE(findWindow(list, elsewhere)->acceptsDelete);
    EXPECT_TRUE(isOnScreen(info, list.currentDesktop()));

    client.minimise(minimised);
    EXPECT_TRUE(eventually([&] { return findWindow(list, minimised)->hidden; }));
    EXPECT_FALSE(isOnScreen(*findWindow(list, minimised), list.currentDesktop()));

    client.ensureDesktops(2);
    ASSERT_TRUE(eventually([&] { return client.desktopCount() >= 2; }));
    client.moveToDesktop(elsewhere, 1);
    EXPECT_TRUE(eventually([&] { return findWindow(list, elsewhere)->desktop == 1u; }));
    EXPECT_FALSE(isOnScreen(*findWindow(list, elsewhere), list.currentDesktop()));
    EXPECT_TRUE(isOnScreen(*findWindow(list, shown), list.currentDesktop()));

    // The window manager's property changes reach the change handler.
    EXPECT_TRUE(eventually([&] {
        list.processEvents();
        return changes > 0;
    }));
}

// A panel and the desktop's background are the desktop itself: the window manager lists them
// among its clients, but they are no application's windows to name or close.
TEST(EwmhWindowList, ThePanelAndTheBackgroundAreNoApplicationsWindows) {
    EwmhWindowList list(realEnv);
    ASSERT_TRUE(list.available()) << "needs an X display with a window manager";
    TestClient client;
    const auto panel =
        client.mapFurniture(5101, "velmo-panel", client.ewmh()._NET_WM_WINDOW_TYPE_DOCK);
    const auto background =
        client.mapFurniture(5102, "velmo-background", client.ewmh()._NET_WM_WINDOW_TYPE_DESKTOP);
    const auto app = client.map(5103, "velmo-app", "VelmoApp", true);
    ASSERT_TRUE(eventually([&] {
        return client.listed(panel) && client.listed(background) && client.listed(app);
    })) << "the window manager lists all three";
    EXPECT_FALSE(findWindow(list, panel));
    EXPECT_FALSE(findWindow(list, background));
    ASSERT_TRUE(findWindow(list, app));
    EXPECT_EQ(findWindow(list, app)->pid, 5103);
}

// A request that waits for its reply moves the events that came meanwhile into xcb's own queue;
// the socket has nothing left to read, so only the list itself can notice them.
TEST(EwmhWindowList, EventsReadDuringARequestStillReachTheHandler) {
    EwmhWindowList list(realEnv);
    ASSERT_TRUE(list.available()) << "needs an X display with a window manager";
    TestClient client;
    client.ensureDesktops(2);
    ASSERT_TRUE(eventually([&] { return client.desktopCount() >= 2; }));
    // Let everything that came so far go through the event loop.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    int changes = 0;
    list.setChangeHandler([&] {
        ++changes;
        list.windows(); // what the registry does on a change
    });

    const auto target = client.currentDesktop() == 0 ? 1u : 0u;
    client.switchDesktop(target);
    // Once the client sees the new desktop, the notify to our connection is already on its way.
    ASSERT_TRUE(eventually([&] { return client.currentDesktop() == target; }));
    EXPECT_EQ(list.currentDesktop(), target); // reads the notify off the socket while it waits
    QElapsedTimer timer;
    timer.start();
    while (changes == 0 && timer.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_GT(changes, 0);
    client.switchDesktop(0);
}

TEST(EwmhWindowList, PoliteQuitReachesTheWindow) {
    runtime::ManualScheduler sched;
    FakeProcessSource processes;
    processes.processes[6001].executablePath = "/usr/bin/unrelated";
    const std::string xdg = std::string(VELMO_FIXTURES) + "/xdg";
    DesktopCatalogue catalogue({xdg + "/system"}, {xdg + "/bin"});
    auto windows = std::make_unique<EwmhWindowList>(realEnv);
    auto* list = windows.get();
    LinuxRunningAppRegistry registry(sched, processes, catalogue, std::move(windows), 1);
    ASSERT_TRUE(registry.hasWindowList());

    TestClient client;
    const auto w = client.map(6001, "Navigator", "firefox-esr", true);
    ProcessFacts facts;
    facts.pid = 6001;
    facts.executablePath = "/usr/bin/unrelated";
    registry.noteProcess(facts);
    ASSERT_TRUE(eventually([&] {
        list->processEvents();
        return registry.applicationFor(6001) != nullptr;
    }));
    EXPECT_EQ(registry.applicationFor(6001)->bundleIdentifier, "firefox-esr");
    EXPECT_TRUE(eventually([&] {
        list->processEvents();
        return registry.onScreenWindowOwnerPids().count(6001) == 1;
    }));

    EXPECT_TRUE(registry.requestQuit(*registry.applicationFor(6001)));
    EXPECT_TRUE(eventually([&] { return client.receivedDelete(w); }));
}

// Many programs set no _NET_WM_PID; the X server knows which local process opened the window.
// A window that says it comes from another machine is given no local pid: its connection may be
// carried by a local program (a forwarding ssh) that is not its owner.
TEST(EwmhWindowList, AWindowWithoutItsPidIsOwnedByTheProcessThatOpenedIt) {
    EwmhWindowList list(realEnv);
    ASSERT_TRUE(list.available()) << "needs an X display with a window manager";
    TestClient client; // its connection is this process's
    struct Case {
        const char* instance;
        std::optional<std::string> machine;
        int pid;
    };
    const Case cases[] = {
        {"velmo-unnamed", std::nullopt, ::getpid()},
        {"velmo-here", localHostName(), ::getpid()},
        {"velmo-remote", "elsewhere.invalid", 0},
    };
    std::vector<xcb_window_t> windows;
    for (const auto& c : cases) {
        windows.push_back(client.mapWithoutPid(c.instance, c.machine));
    }
    ASSERT_TRUE(eventually([&] {
        return std::all_of(windows.begin(), windows.end(),
                           [&](xcb_window_t w) { return findWindow(list, w).has_value(); });
    }));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(findWindow(list, windows[i])->pid, cases[i].pid) << cases[i].instance;
    }
    // A pid the window names itself still wins.
    const auto named = client.map(5201, "velmo-named", "VelmoNamed", true);
    ASSERT_TRUE(eventually([&] { return findWindow(list, named).has_value(); }));
    EXPECT_EQ(findWindow(list, named)->pid, 5201);
}

// The startup list's Quit asks a process of the entry's program by its pid alone: a window that
// names no pid is still reached.
TEST(EwmhWindowList, QuitByPidReachesAWindowWithoutItsPid) {
    runtime::ManualScheduler sched;
    FakeProcessSource processes;
    const std::string xdg = std::string(VELMO_FIXTURES) + "/xdg";
    DesktopCatalogue catalogue({xdg + "/system"}, {xdg + "/bin"});
    auto windows = std::make_unique<EwmhWindowList>(realEnv);
    auto* list = windows.get();
    LinuxRunningAppRegistry registry(sched, processes, catalogue, std::move(windows), 1);
    ASSERT_TRUE(registry.hasWindowList());

    TestClient client;
    const auto w = client.mapWithoutPid("velmo-quiet", std::nullopt);
    ASSERT_TRUE(eventually([&] {
        list->processEvents();
        return registry.onScreenWindowOwnerPids().count(::getpid()) == 1;
    }));
    RunningApp process;
    process.pid = ::getpid();
    EXPECT_TRUE(registry.requestQuit(process));
    EXPECT_TRUE(eventually([&] { return client.receivedDelete(w); }));
}

TEST(EwmhWindowList, NoWindowListUnderWayland) {
    const auto env = [](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_SESSION_TYPE") {
            return "wayland";
        }
        return realEnv(name); // DISPLAY is set: XWayland would answer
    };
    EXPECT_TRUE(isWaylandSession(env));
    EwmhWindowList list(env);
    EXPECT_FALSE(list.available());
    EXPECT_TRUE(list.windows().empty());
    EXPECT_FALSE(list.close(WindowInfo{}));
}
