#include "platform/linux/XcbCompositor.h"

#include "platform/linux/XcbReply.h"
#include "runtime/Log.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <string>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace velmo::platform {
namespace {

// The screen the display name asks for ("host:0.1" is screen 1); Qt opens that one.
int defaultScreen() {
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) {
        return 0;
    }
    std::free(host);
    return screen;
}

xcb_connection_t* qtConnection() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_connection_t* asXcb(const void* connection) {
    return static_cast<xcb_connection_t*>(const_cast<void*>(connection));
}

constexpr std::uint32_t kOwnerChanges = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;

// Asks for the owner changes of `selection` as seen from `root`. The server takes XFixes requests
// only from a client that has told it the version it speaks: Qt tells it when it opens the
// connection, and should it not have, it is told here and the request made again.
bool selectOwnerChanges(xcb_connection_t* conn, xcb_window_t root, xcb_atom_t selection) {
    const auto select = [&] {
        const XReply<xcb_generic_error_t> error(xcb_request_check(
            conn, xcb_xfixes_select_selection_input_checked(conn, root, selection, kOwnerChanges)));
        return !error;
    };
    if (select()) {
        return true;
    }
    const XReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        conn, xcb_xfixes_query_version(conn, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    return version && select();
}

} // namespace

// Reads the owner changes out of the events Qt takes off its connection, and leaves every event
// to Qt (it keeps its own note of the compositor).
class XcbCompositor::Watch final : public QAbstractNativeEventFilter {
public:
    Watch(XcbCompositor& owner, const void* connection, std::uint8_t firstEvent)
        : connection(connection), owner_(&owner),
          notifyType_(static_cast<std::uint8_t>(firstEvent + XCB_XFIXES_SELECTION_NOTIFY)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != notifyType_) {
            return false;
        }
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        // Qt asks for the same selection's changes on a window of its own.
        if (notify->selection == owner_->atom_ && notify->window == owner_->root_) {
            // A new owner, or none once the last one's window or connection went.
            owner_->observers_.notify(notify->owner != XCB_NONE);
        }
        return false;
    }

    const void* const connection;

private:
    XcbCompositor* owner_;
    std::uint8_t notifyType_;
};

XcbCompositor::XcbCompositor() = default;

XcbCompositor::~XcbCompositor() = default;

bool XcbCompositor::resolve(const void* connection) {
    if (connection == connection_ && atom_ != XCB_ATOM_NONE) {
        return true;
    }
    xcb_connection_t* conn = asXcb(connection);
    const int screen = defaultScreen();
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    const XReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screen && roots.rem > 0; ++i) {
        xcb_screen_next(&roots);
    }
    if (!atom || roots.rem == 0) {
        return false;
    }
    connection_ = connection;
    atom_ = atom->atom;
    root_ = roots.data->root;
    return true;
}

void XcbCompositor::watch(const void* connection) {
    if (!observers_.any() || (watch_ && watch_->connection == connection) || !resolve(connection)) {
        return;
    }
    watch_.reset();
    xcb_connection_t* conn = asXcb(connection);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(conn, &xcb_xfixes_id);
    if (xfixes == nullptr || xfixes->present == 0 || !selectOwnerChanges(conn, root_, atom_)) {
        if (!unwatchableReported_) {
            unwatchableReported_ = true;
            runtime::Log::info(runtime::logcat::app,
                               "the X server does not report a compositing manager's comings "
                               "and goings (no XFixes): overlays are checked only as they show");
        }
        return;
    }
    watch_ = std::make_unique<Watch>(*this, connection, xfixes->first_event);
    QCoreApplication::instance()->installNativeEventFilter(watch_.get());
}

bool XcbCompositor::running() {
    xcb_connection_t* conn = qtConnection();
    if (conn == nullptr || !resolve(conn)) {
        return false;
    }
    // An observer that came before Qt had a connection is served from its first question on,
    // before it can show anything.
    watch(conn);
    const XReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom_), nullptr));
    return owner && owner->owner != XCB_NONE;
}

runtime::Subscription XcbCompositor::observe(std::function<void(bool running)> changed) {
    auto subscription = observers_.add([fn = std::move(changed)](const bool& on) { fn(on); });
    if (xcb_connection_t* conn = qtConnection()) {
        watch(conn);
    }
    return subscription;
}

} // namespace velmo::platform
