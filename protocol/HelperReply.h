#pragma once

#include <cstdint>
#include <string>

namespace velmo::protocol {

// The outcome of one helper operation. `exitCode` follows one convention on both sides:
//   0         success (tool exited 0, signal sent, entry moved, or the entry was already gone)
//   -1        rejected by the daemon or a tool failed to start; on the app's side also no
//             connection or no reply in time
//   -2        a tool ran past its time limit and was killed
//   errno     a kill or a drop_caches write failed with that error number
//   otherwise the exit status of the tool whose result the operation reports
// `output` is always present; ping and version carry their answer here with code 0.
struct HelperReply {
    std::int32_t exitCode = 0;
    std::string output;

    bool operator==(const HelperReply&) const = default;
};

inline constexpr std::int32_t kCodeSuccess = 0;
inline constexpr std::int32_t kCodeRejected = -1;
inline constexpr std::int32_t kCodeTimedOut = -2;

} // namespace velmo::protocol
