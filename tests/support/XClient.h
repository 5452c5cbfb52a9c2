#pragma once

// The desktop tests' own connection to the X server: what a window looks like from outside the
// toolkit, the size and mapping changes it goes through in order, plain coloured windows to put
// under it, and real clicks through xdotool.
#include "tests/support/EventLoop.h"

#include <QProcess>
#include <QRect>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace velmo::test {

class XClient {
public:
    using Clock = std::chrono::steady_clock;
    struct Frame {
        QRect rect;
        bool viewable = false;
        int depth = 0;
        bool overrideRedirect = false; // a popup or menu the window manager leaves alone
    };
    struct Event {
        enum class Kind { configure, map, unmap };
        Kind kind;
        QRect rect;
        Clock::time_point at;
    };

    XClient() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~XClient() { xcb_disconnect(c_); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool connected() const { return xcb_connection_has_error(c_) == 0; }

    std::optional<Frame> frame(xcb_window_t w) {
        auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
        auto* at = xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
        auto* attributes =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        std::optional<Frame> out;
        if (geometry != nullptr && at != nullptr && attributes != nullptr) {
            out = Frame{QRect(at->dst_x, at->dst_y, geometry->width, geometry->height),
                        attributes->map_state == XCB_MAP_STATE_VIEWABLE, geometry->depth,
                        attributes->override_redirect != 0};
        }
        std::free(geometry);
        std::free(at);
        std::free(attributes);
        return out;
    }
    bool viewable(xcb_window_t w) {
        const auto f = frame(w);
        return f && f->viewable;
    }

    // The root's children that are viewable now (frames, override-redirect menus and popups).
    std::vector<xcb_window_t> viewableTopLevels() {
        std::vector<xcb_window_t> out;
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
        if (tree == nullptr) {
            return out;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (viewable(children[i])) {
                out.push_back(children[i]);
            }
        }
        std::free(tree);
        return out;
    }

    // The whole screen, at the origin.
    QRect screen() {
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        return {0, 0, s->width_in_pixels, s->height_in_pixels};
    }

    // Every window on the screen, frames' clients included, whose name (_NET_WM_NAME, else
    // WM_NAME) is `name`. Read here rather than through xdotool, which gives up on the whole
    // search when a window goes away in the middle of it (a popup rolling up, a tool tip).
    std::vector<xcb_window_t> windowsNamed(const std::string& name) {
        std::vector<xcb_window_t> out;
        for (const xcb_window_t w : allWindows()) {
            std::string title = property(w, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
            if (title.empty()) {
                title = property(w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
            }
            if (title == name) {
                out.push_back(w);
            }
        }
        return out;
    }
    // Every window whose WM_CLASS instance is `instance`.
    std::vector<xcb_window_t> windowsOfInstance(const std::string& instance) {
        std::vector<xcb_window_t> out;
        for (const xcb_window_t w : allWindows()) {
            const std::string cls = property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
            if (cls.substr(0, cls.find('\0')) == instance) {
                out.push_back(w);
            }
        }
        return out;
    }

    // What the window manager leaves to other windows (_NET_WORKAREA of the first desktop).
    std::optional<QRect> workArea() {
        const auto v = cardinals(root_, "_NET_WORKAREA");
        if (v.size() < 4) {
            return std::nullopt;
        }
        return QRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                     static_cast<int>(v[3]));
    }

    // Whether someone owns the selection (a compositing manager owns _NET_WM_CM_S0).
    bool selectionOwned(const char* name) {
        const xcb_atom_t a = atom(name);
        auto* reply = xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, a), nullptr);
        const bool owned = reply != nullptr && reply->owner != XCB_NONE;
        std::free(reply);
        return a != XCB_NONE && owned;
    }

    // Whether the window manager has the window iconified (ICCCM WM_STATE IconicState).
    bool iconic(xcb_window_t w) {
        const xcb_atom_t state = atom("WM_STATE");
        auto* reply =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, state, state, 0, 2), nullptr);
        bool out = false;
        if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
            out = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) == 3;
        }
        std::free(reply);
        return out;
    }

    // From now on, every resize, map and unmap of `w` lands in `events`. Returns once the server
    // has taken the request: a flush only sends it, and a busy server may first act on what the
    // app asked meanwhile over its own connection, whose events the test would then never see.
    bool watch(xcb_window_t w) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(
            c_, xcb_change_window_attributes_checked(c_, w, XCB_CW_EVENT_MASK, &mask));
        std::free(error);
        return error == nullptr;
    }
    void drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            switch (e->response_type & 0x7f) {
            case XCB_CONFIGURE_NOTIFY: {
                const auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                events.push_back(
                    {Event::Kind::configure, QRect(c->x, c->y, c->width, c->height), Clock::now()});
                break;
            }
            case XCB_MAP_NOTIFY:
                events.push_back({Event::Kind::map, {}, Clock::now()});
                break;
            case XCB_UNMAP_NOTIFY:
                events.push_back({Event::Kind::unmap, {}, Clock::now()});
                break;
            default:
                break;
            }
            std::free(e);
        }
    }

    // Waits, reading the watched windows' events as they come, until `done` holds.
    bool drainUntil(const std::function<bool()>& done, int ms) {
        return waitUntil(
            [&] {
                drain();
                return done();
            },
            ms);
    }
    bool sawUnmap() const {
        return std::any_of(events.begin(), events.end(),
                           [](const Event& e) { return e.kind == Event::Kind::unmap; });
    }
    // How often the window got shorter than it had just been, from `height`, before it was
    // unmapped: a roll-up shrinks it step by step while it is still mapped.
    int shrinksBeforeUnmap(int height) const {
        int shrinks = 0;
        for (const auto& e : events) {
            if (e.kind == Event::Kind::unmap) {
                break;
            }
            if (e.kind == Event::Kind::configure) {
                shrinks += e.rect.height() < height ? 1 : 0;
                height = e.rect.height();
            }
        }
        return shrinks;
    }

    // A window of one colour, left alone by the window manager.
    xcb_window_t paintWindow(QRect r, std::uint32_t pixel) {
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t values[] = {pixel, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, static_cast<std::int16_t>(r.x()),
                          static_cast<std::int16_t>(r.y()), static_cast<std::uint16_t>(r.width()),
                          static_cast<std::uint16_t>(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(c_, w);
        xcb_flush(c_);
        return w;
    }

    std::vector<Event> events;

private:
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t a = reply != nullptr ? reply->atom : XCB_NONE;
        std::free(reply);
        return a;
    }
    std::vector<xcb_window_t> allWindows() {
        std::vector<xcb_window_t> out;
        std::vector<xcb_window_t> parents{root_};
        while (!parents.empty()) {
            const xcb_window_t parent = parents.back();
            parents.pop_back();
            auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr);
            if (tree == nullptr) {
                continue; // gone meanwhile
            }
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                out.push_back(children[i]);
                parents.push_back(children[i]);
            }
            std::free(tree);
        }
        return out;
    }
    std::string property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
        auto* reply =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, name, type, 0, 256), nullptr);
        std::string out;
        if (reply != nullptr && reply->format == 8) {
            out.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        return out;
    }
    std::vector<std::uint32_t> cardinals(xcb_window_t w, const char* name) {
        std::vector<std::uint32_t> out;
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, atom(name), XCB_ATOM_CARDINAL, 0, 64), nullptr);
        if (reply != nullptr && reply->format == 32) {
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            out.assign(v, v + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return out;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

// Runs xdotool with `args`; the Qt loop keeps running meanwhile, so a window of the test's own
// answers the pointer as it would for a user.
inline bool xdotool(const QStringList& args, int deadlineMs = 10000) {
    QProcess process;
    process.start("xdotool", args);
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, deadlineMs);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A real press and release of `button` at a point of the screen, the pointer moved there first.
inline bool clickAt(QPoint p, int button = 1) {
    return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click",
                    QString::number(button)});
}

} // namespace velmo::test
