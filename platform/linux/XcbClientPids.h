#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace velmo::platform {

// The process behind each window's X connection, as the X server knows it from the socket
// (X-Resource 1.2), for windows that do not name their own. The server knows the pid of local
// clients only; a client from another machine has none, or only that of the local program that
// carries its connection (a forwarding ssh), so a window that says it comes from elsewhere gets
// none.
class XcbClientPids {
public:
    // Asks the server once whether it can tell; when it cannot, nothing is asked later.
    explicit XcbClientPids(xcb_connection_t* conn);

    struct Request {
        bool sent = false;
        xcb_res_query_client_ids_cookie_t cookie{};
    };
    // The answer: pids by client.
    class Owners {
    public:
        Owners() = default;
        Owners(std::unordered_map<std::uint32_t, int> pids, std::uint32_t clientBits)
            : pids_(std::move(pids)), clientBits_(clientBits) {}
        // 0 when the server does not know the owner's pid, or when the window's
        // WM_CLIENT_MACHINE (empty when unset) names another machine than `hostName`.
        int pidOf(xcb_window_t window, std::string_view clientMachine,
                  std::string_view hostName) const;

    private:
        std::unordered_map<std::uint32_t, int> pids_;
        std::uint32_t clientBits_ = 0;
    };

    // One request for all `windows`, sent alongside the others of a listing so the whole list
    // still costs one round trip. Every request sent must be taken.
    Request ask(const xcb_window_t* windows, std::uint32_t count) const;
    Owners take(const Request& request) const;

private:
    xcb_connection_t* conn_;
    bool usable_ = false;
    std::uint32_t clientBits_ = 0; // the bits of a resource id that name its client
};

// This machine's name as clients write it into WM_CLIENT_MACHINE.
std::string localHostName();

} // namespace velmo::platform
