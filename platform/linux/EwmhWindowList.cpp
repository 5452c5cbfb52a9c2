#include "platform/linux/EwmhWindowList.h"
#include "platform/linux/XcbReply.h"

#include "platform/linux/XcbClientPids.h"

#include "runtime/Log.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

namespace velmo::platform {

bool isOnScreen(const WindowInfo& window, std::optional<std::uint32_t> currentDesktop) {
    if (window.hidden) {
        return false;
    }
    if (!window.desktop || !currentDesktop) {
        return true; // a window manager without desktops shows every window
    }
    return *window.desktop == WindowInfo::allDesktops || *window.desktop == *currentDesktop;
}

bool isWaylandSession(const EwmhWindowList::Env& env) {
    const auto type = env("XDG_SESSION_TYPE");
    const auto wayland = env("WAYLAND_DISPLAY");
    return (type && *type == "wayland") || (wayland && !wayland->empty());
}

namespace {
constexpr std::string_view logCategory = "windows";

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}
} // namespace

struct EwmhWindowList::Impl {
    xcb_connection_t* conn = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    int screen = 0;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t wmProtocols = XCB_ATOM_NONE;
    xcb_atom_t wmDeleteWindow = XCB_ATOM_NONE;
    std::optional<XcbClientPids> clientPids;
    std::string hostName = localHostName();
    bool usable = false;
    std::set<xcb_window_t> watched;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> handler;
    // Relevant events already taken off the connection but not yet handed to the handler.
    bool changePending = false;
    bool handling = false;
    bool drainPosted = false;

    ~Impl() {
        notifier.reset();
        if (ewmhReady) {
            xcb_ewmh_connection_wipe(&ewmh);
        }
        if (conn) {
            xcb_disconnect(conn);
        }
    }

    bool windowManagerAnswers() {
        xcb_window_t check = XCB_WINDOW_NONE;
        if (!xcb_ewmh_get_supporting_wm_check_reply(
                &ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, root), &check, nullptr)) {
            return false;
        }
        xcb_window_t again = XCB_WINDOW_NONE;
        if (!xcb_ewmh_get_supporting_wm_check_reply(
                &ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, check), &again, nullptr)) {
            return false;
        }
        return check == again && check != XCB_WINDOW_NONE;
    }

    // Titles and icons change all the time; only what the list is made of counts.
    bool relevant(const xcb_generic_event_t* ev) const {
        if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto atom = reinterpret_cast<const xcb_property_notify_event_t*>(ev)->atom;
        const auto& e = ewmh;
        for (const xcb_atom_t a :
             {e._NET_CLIENT_LIST, e._NET_ACTIVE_WINDOW, e._NET_CURRENT_DESKTOP, e._NET_WM_STATE,
              e._NET_WM_DESKTOP, e._NET_WM_PID, static_cast<xcb_atom_t>(XCB_ATOM_WM_CLASS),
              static_cast<xcb_atom_t>(XCB_ATOM_WM_CLIENT_MACHINE), wmProtocols}) {
            if (atom == a) {
                return true;
            }
        }
        return false;
    }

    // Takes the events xcb has already read off the socket. Waiting for a reply moves the events
    // that arrive meanwhile into xcb's own queue, where the socket notifier never sees them.
    bool drainQueued() {
        bool changed = false;
        while (xcb_generic_event_t* ev = xcb_poll_for_queued_event(conn)) {
            changed = relevant(ev) || changed;
            std::free(ev);
        }
        return changed;
    }

    // Whether a window's type makes it part of the desktop: a panel, a dock, the background.
    bool desktopFurniture(xcb_get_property_cookie_t typeCookie) {
        xcb_ewmh_get_atoms_reply_t type{};
        if (!xcb_ewmh_get_wm_window_type_reply(&ewmh, typeCookie, &type, nullptr)) {
            return false;
        }
        const bool furniture =
            std::any_of(type.atoms, type.atoms + type.atoms_len, [this](xcb_atom_t a) {
                return a == ewmh._NET_WM_WINDOW_TYPE_DOCK || a == ewmh._NET_WM_WINDOW_TYPE_DESKTOP;
            });
        xcb_ewmh_get_atoms_reply_wipe(&type);
        return furniture;
    }

    template <class... Cookie> void discard(Cookie... cookies) {
        (xcb_discard_reply(conn, cookies.sequence), ...);
    }

    void watch(xcb_window_t w) {
        if (watched.insert(w).second) {
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(conn, w, XCB_CW_EVENT_MASK, &mask);
        }
    }
};

EwmhWindowList::EwmhWindowList(const Env& env) : impl_(std::make_unique<Impl>()) {
    if (isWaylandSession(env)) {
        runtime::Log::info(logCategory, "Wayland session: no window list");
        return;
    }
    const auto display = env("DISPLAY");
    if (!display || display->empty()) {
        runtime::Log::info(logCategory, "no X display: no window list");
        return;
    }
    impl_->conn = xcb_connect(display->c_str(), &impl_->screen);
    if (xcb_connection_has_error(impl_->conn)) {
        runtime::Log::warning(logCategory, "cannot connect to the X display: no window list");
        return;
    }
    auto* cookies = xcb_ewmh_init_atoms(impl_->conn, &impl_->ewmh);
    if (!xcb_ewmh_init_atoms_replies(&impl_->ewmh, cookies, nullptr)) {
        return;
    }
    impl_->ewmhReady = true;
    if (impl_->screen < 0 || impl_->screen >= impl_->ewmh.nb_screens) {
        return;
    }
    impl_->root = impl_->ewmh.screens[impl_->screen]->root;
    impl_->wmProtocols = internAtom(impl_->conn, "WM_PROTOCOLS");
    impl_->wmDeleteWindow = internAtom(impl_->conn, "WM_DELETE_WINDOW");
    if (!impl_->windowManagerAnswers()) {
        runtime::Log::info(logCategory, "no window manager answers: no window list");
        return;
    }
    impl_->clientPids.emplace(impl_->conn);
    impl_->usable = true;
    impl_->watch(impl_->root);
    xcb_flush(impl_->conn);
    impl_->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(impl_->conn),
                                                        QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated,
                     [this] { processEvents(); });
    afterRequests();
}

EwmhWindowList::~EwmhWindowList() = default;

bool EwmhWindowList::available() const {
    return impl_->usable && !xcb_connection_has_error(impl_->conn);
}

std::vector<WindowInfo> EwmhWindowList::windows() {
    std::vector<WindowInfo> out;
    if (!available()) {
        return out;
    }
    auto& ewmh = impl_->ewmh;
    xcb_ewmh_get_windows_reply_t list{};
    if (!xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, impl_->screen),
                                        &list, nullptr)) {
        return out;
    }
    struct Cookies {
        xcb_get_property_cookie_t pid, machine, wmClass, state, desktop, protocols, type;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(list.windows_len);
    for (std::uint32_t i = 0; i < list.windows_len; ++i) {
        const auto w = list.windows[i];
        cookies.push_back({xcb_ewmh_get_wm_pid(&ewmh, w),
                           xcb_icccm_get_wm_client_machine(impl_->conn, w),
                           xcb_icccm_get_wm_class(impl_->conn, w), xcb_ewmh_get_wm_state(&ewmh, w),
                           xcb_ewmh_get_wm_desktop(&ewmh, w),
                           xcb_icccm_get_wm_protocols(impl_->conn, w, impl_->wmProtocols),
                           xcb_ewmh_get_wm_window_type(&ewmh, w)});
    }
    // Many programs never set _NET_WM_PID; the server knows who opened each window.
    const auto owners =
        impl_->clientPids->take(impl_->clientPids->ask(list.windows, list.windows_len));
    for (std::uint32_t i = 0; i < list.windows_len; ++i) {
        if (impl_->desktopFurniture(cookies[i].type)) {
            // A panel or the desktop's background is the desktop itself, no application's
            // window: nothing to name, count or ask to close. The other replies are still read,
            // as every reply must be.
            impl_->discard(cookies[i].pid, cookies[i].machine, cookies[i].wmClass, cookies[i].state,
                           cookies[i].desktop, cookies[i].protocols);
            continue;
        }
        WindowInfo info;
        info.id = list.windows[i];
        std::uint32_t pid = 0;
        const bool saysPid = xcb_ewmh_get_wm_pid_reply(&ewmh, cookies[i].pid, &pid, nullptr);
        if (saysPid && pid <= 0x7fffffff) {
            info.pid = static_cast<int>(pid);
        }
        xcb_icccm_get_text_property_reply_t machine{};
        std::string clientMachine;
        if (xcb_icccm_get_wm_client_machine_reply(impl_->conn, cookies[i].machine, &machine,
                                                  nullptr)) {
            clientMachine.assign(machine.name, machine.name_len);
            xcb_icccm_get_text_property_reply_wipe(&machine);
        }
        if (!saysPid) {
            info.pid = owners.pidOf(info.id, clientMachine, impl_->hostName);
        }
        xcb_icccm_get_wm_class_reply_t cls{};
        if (xcb_icccm_get_wm_class_reply(impl_->conn, cookies[i].wmClass, &cls, nullptr)) {
            info.wmInstance = cls.instance_name ? cls.instance_name : "";
            info.wmClass = cls.class_name ? cls.class_name : "";
            xcb_icccm_get_wm_class_reply_wipe(&cls);
        }
        xcb_ewmh_get_atoms_reply_t state{};
        if (xcb_ewmh_get_wm_state_reply(&ewmh, cookies[i].state, &state, nullptr)) {
            info.hidden = std::find(state.atoms, state.atoms + state.atoms_len,
                                    ewmh._NET_WM_STATE_HIDDEN) != state.atoms + state.atoms_len;
            xcb_ewmh_get_atoms_reply_wipe(&state);
        }
        std::uint32_t desktop = 0;
        if (xcb_ewmh_get_wm_desktop_reply(&ewmh, cookies[i].desktop, &desktop, nullptr)) {
            info.desktop = desktop;
        }
        xcb_icccm_get_wm_protocols_reply_t protocols{};
        if (xcb_icccm_get_wm_protocols_reply(impl_->conn, cookies[i].protocols, &protocols,
                                             nullptr)) {
            info.acceptsDelete =
                std::find(protocols.atoms, protocols.atoms + protocols.atoms_len,
                          impl_->wmDeleteWindow) != protocols.atoms + protocols.atoms_len;
            xcb_icccm_get_wm_protocols_reply_wipe(&protocols);
        }
        impl_->watch(info.id);
        out.push_back(std::move(info));
    }
    xcb_ewmh_get_windows_reply_wipe(&list);
    // Forget windows that are gone, so the set does not grow for ever.
    std::erase_if(impl_->watched, [&](xcb_window_t w) {
        return w != impl_->root &&
               std::none_of(out.begin(), out.end(), [w](const auto& i) { return i.id == w; });
    });
    xcb_flush(impl_->conn);
    afterRequests();
    return out;
}

std::optional<std::uint32_t> EwmhWindowList::activeWindow() {
    if (!available()) {
        return std::nullopt;
    }
    xcb_window_t w = XCB_WINDOW_NONE;
    if (!xcb_ewmh_get_active_window_reply(
            &impl_->ewmh, xcb_ewmh_get_active_window(&impl_->ewmh, impl_->screen), &w, nullptr) ||
        w == XCB_WINDOW_NONE) {
        afterRequests();
        return std::nullopt;
    }
    afterRequests();
    return w;
}

std::optional<std::uint32_t> EwmhWindowList::currentDesktop() {
    if (!available()) {
        return std::nullopt;
    }
    std::uint32_t d = 0;
    const bool ok = xcb_ewmh_get_current_desktop_reply(
        &impl_->ewmh, xcb_ewmh_get_current_desktop(&impl_->ewmh, impl_->screen), &d, nullptr);
    afterRequests();
    return ok ? std::optional<std::uint32_t>(d) : std::nullopt;
}

bool EwmhWindowList::close(const WindowInfo& window) {
    if (!available() || window.id == XCB_WINDOW_NONE) {
        return false;
    }
    if (window.acceptsDelete) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window.id;
        ev.type = impl_->wmProtocols;
        ev.data.data32[0] = impl_->wmDeleteWindow;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(impl_->conn, 0, window.id, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&ev));
    } else {
        xcb_ewmh_request_close_window(&impl_->ewmh, impl_->screen, window.id, XCB_CURRENT_TIME,
                                      XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    }
    return xcb_flush(impl_->conn) > 0;
}

void EwmhWindowList::setChangeHandler(std::function<void()> handler) {
    impl_->handler = std::move(handler);
}

void EwmhWindowList::afterRequests() {
    if (!impl_->conn) {
        return;
    }
    if (impl_->drainQueued()) {
        impl_->changePending = true;
    }
    if (!impl_->changePending) {
        return;
    }
    // Inside the handler the loop in processEvents() picks it up; otherwise nothing would wake us.
    if (!impl_->handling && !impl_->drainPosted && impl_->notifier) {
        impl_->drainPosted = true;
        QMetaObject::invokeMethod(
            impl_->notifier.get(),
            [this] {
                impl_->drainPosted = false;
                processEvents();
            },
            Qt::QueuedConnection);
    }
}

void EwmhWindowList::processEvents() {
    if (!impl_->conn || impl_->handling) {
        return;
    }
    bool changed = std::exchange(impl_->changePending, false);
    while (xcb_generic_event_t* ev = xcb_poll_for_event(impl_->conn)) {
        changed = impl_->relevant(ev) || changed;
        std::free(ev);
    }
    if (xcb_connection_has_error(impl_->conn)) {
        if (impl_->usable) {
            runtime::Log::warning(logCategory, "lost the X connection: no window list");
        }
        impl_->usable = false;
        impl_->notifier.reset();
        changed = true;
    }
    if (!impl_->handler) {
        return;
    }
    impl_->handling = true;
    // The handler's own requests can pull new events into xcb's queue: keep going until the
    // queue is empty, so none of them waits for a socket wake-up that will not come.
    // A client that never stops changing properties gets the event loop back now and then.
    for (int round = 0; changed && round < 8; ++round) {
        impl_->handler();
        changed = std::exchange(impl_->changePending, false);
        if (!xcb_connection_has_error(impl_->conn)) {
            changed = impl_->drainQueued() || changed;
        }
    }
    impl_->handling = false;
    if (changed) {
        impl_->changePending = true;
        afterRequests();
    }
}

} // namespace velmo::platform
