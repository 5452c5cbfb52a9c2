#pragma once

#include <cstdint>
#include <string_view>

namespace velmo::protocol {

// The operations of the helper protocol, by their raw wire values. A value outside this list can
// still be held (a reply echoes whatever operation byte the request carried); use isKnown().
enum class Operation : std::uint8_t {
    ping = 1,
    version = 2,
    purgeMemory = 3,
    flushDNS = 4,
    killPid = 5,
    dumpBackgroundTasks = 6,
    moveStartupEntry = 7,
};

constexpr bool isKnown(Operation op) {
    const auto raw = static_cast<std::uint8_t>(op);
    return raw >= 1 && raw <= 7;
}

// A short name for log lines.
constexpr std::string_view nameOf(Operation op) {
    switch (op) {
    case Operation::ping:
        return "ping";
    case Operation::version:
        return "version";
    case Operation::purgeMemory:
        return "purgeMemory";
    case Operation::flushDNS:
        return "flushDNS";
    case Operation::killPid:
        return "killPID";
    case Operation::dumpBackgroundTasks:
        return "dumpBTM";
    case Operation::moveStartupEntry:
        return "moveStartupEntry";
    }
    return "unknown";
}

} // namespace velmo::protocol
