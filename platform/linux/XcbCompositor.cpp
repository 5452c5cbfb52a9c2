#include "platform/linux/XcbCompositor.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/xcb.h>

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

} // namespace

bool XcbCompositor::running() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (conn == nullptr) {
        return false;
    }
    if (connection_ != conn || atom_ == XCB_ATOM_NONE) {
        const std::string name = "_NET_WM_CM_S" + std::to_string(defaultScreen());
        const auto atomCookie =
            xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(conn, atomCookie, nullptr), &std::free);
        if (!atom) {
            return false;
        }
        connection_ = conn;
        atom_ = atom->atom;
    }
    const auto ownerCookie = xcb_get_selection_owner(conn, atom_);
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(conn, ownerCookie, nullptr), &std::free);
    return owner && owner->owner != XCB_NONE;
}

} // namespace velmo::platform
