/*
 * Maps X windows to the pids of the clients that created them, using the X-Resource extension. The
 * constructor checks once whether the server supports client ids. `ask` sends one query covering
 * every distinct client behind a batch of windows. `take` waits for that answer and builds an
 * `Owners` map keyed by each resource id's client bits. `Owners::pidOf` then masks each window the
 * same way and refuses windows that name another machine.
 */
#include "platform/linux/XcbClientPids.h"
#include "platform/linux/XcbReply.h"
#include "runtime/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <sys/utsname.h>
#include <utility>
#include <vector>

namespace velmo::platform {

XcbClientPids::XcbClientPids(xcb_connection_t* conn) : conn_(conn) {
    const auto* ext = xcb_get_extension_data(conn_, &xcb_res_id);
    if (!ext || !ext->present) {
        return;
    }
    // Client ids came with version 1.2.
    XReply<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(conn_, xcb_res_query_version(conn_, 1, 2), nullptr));
    // Only servers at version 1.2 or later can answer client id queries. If the extension is
    // missing or reports an older version, `usable_` stays false.
    usable_ = version && (version->server_major > 1 ||
                          (version->server_major == 1 && version->server_minor >= 2));
    // The bits outside the resource id mask name the client. For example, a mask of 0x001FFFFF
    // leaves 0xFFE00000, so window 0x04A00007 belongs to client 0x04A00000.
    clientBits_ = ~xcb_get_setup(conn_)->resource_id_mask;
}

XcbClientPids::Request XcbClientPids::ask(const xcb_window_t* windows, std::uint32_t count) const {
    if (!usable_ || count == 0) {
        return {};
    }
    std::vector<std::uint32_t> clients(windows, windows + count);
    for (auto& c : clients) {
        c &= clientBits_;
    }
    std::sort(clients.begin(), clients.end());
    // Several windows of one client collapse into a single spec, so each client is asked about
    // only once.
    clients.erase(std::unique(clients.begin(), clients.end()), clients.end());
    std::vector<xcb_res_client_id_spec_t> wanted;
    wanted.reserve(clients.size());
    for (const auto c : clients) {
        wanted.push_back({c, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
    }
    return {true, xcb_res_query_client_ids(conn_, static_cast<std::uint32_t>(wanted.size()),
                                           wanted.data())};
}

XcbClientPids::Owners XcbClientPids::take(const Request& request) const {
    if (!request.sent) {
        return {};
    }
    XReply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(conn_, request.cookie, nullptr));
    if (!reply) {
        return {};
    }
    std::unordered_map<std::uint32_t, int> pids;
    // A client the server knows no pid of (one over the network) has no value in the answer.
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
         xcb_res_client_id_value_next(&it)) {
        const auto* value = it.data;
        [[maybe_unused]] const auto& [id, length] = *value;
        const auto& [client, mask] = id;
        // Skip any value that is not a pid, or that carries other than exactly one 32-bit word.
        if (mask != XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID ||
            xcb_res_client_id_value_value_length(value) != 1) {
            continue;
        }
        const std::uint32_t pid = *xcb_res_client_id_value_value(value);
        // Keeping only 1..0x7fffffff ensures the pid fits in an int and is never 0, which callers
        // read as "unknown".
        if (pid > 0 && pid <= 0x7fffffff) {
            pids.emplace(client & clientBits_, static_cast<int>(pid));
        }
    }
    return {std::move(pids), clientBits_};
}

int XcbClientPids::Owners::pidOf(xcb_window_t window, std::string_view clientMachine,
                                 std::string_view hostName) const {
    // An empty WM_CLIENT_MACHINE counts as this machine. Only a named, different host is refused.
    if (!clientMachine.empty() && !runtime::equalsIgnoringCase(clientMachine, hostName)) {
        return 0;
    }
    // Masking with the same client bits lets every window of a client find that client's entry.
    const auto it = pids_.find(window & clientBits_);
    return it == pids_.end() ? 0 : it->second;
}

std::string localHostName() {
    utsname u{};
    return uname(&u) == 0 ? std::string(u.nodename) : std::string();
}

} // namespace velmo::platform
