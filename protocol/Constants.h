#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmo::protocol {

// The helper's service name, as it appears in its ping text and start-up log line.
inline constexpr std::string_view kServiceName = "com.qv.velmo.helper";

// The application-level version. The app treats any other answer to `version` as a stale helper
// and reinstalls it, so this changes whenever the daemon's behaviour does.
inline constexpr std::string_view kHelperVersion = "1.2.3";

// What the daemon answers to `ping`.
inline constexpr std::string_view kPingText = "pong from com.qv.velmo.helper v1.2.3";

// Where systemd listens for the app (see packaging/velmo-helper.socket).
inline constexpr std::string_view kSocketPath = "/run/velmo/helper.sock";

// Non-root peers must belong to this system group.
inline constexpr std::string_view kClientGroup = "velmo";

// The daemon closes a connection that sends nothing for this long after it was accepted or last
// answered, and any connection at its first frame boundary this long after it was accepted. The
// app lets its own connection go before either, so a request never meets one that is closing.
inline constexpr std::chrono::seconds kIdleConnectionLimit{60};
inline constexpr std::chrono::seconds kConnectionLifetime{600};

// Version byte at the start of every request and reply payload.
inline constexpr std::uint8_t kWireVersion = 1;

// Payload limits, checked before anything is allocated. The 4-byte length prefix is not counted.
inline constexpr std::size_t kMaxRequestPayload = 16 * 1024;
inline constexpr std::size_t kMaxReplyPayload = 1024 * 1024;

// A folder whose startup entries the daemon may pause, re-enable or remove, and the one kind of
// entry it holds there.
struct StartupFolder {
    std::string_view path;      // absolute, no trailing slash
    std::string_view extension; // ".desktop" or ".service"
};

// The only folders a move may touch. Entries in users' own folders are moved by the app itself.
inline constexpr std::array<StartupFolder, 2> kAllowedStartupFolders{{
    {"/etc/xdg/autostart", ".desktop"},
    {"/etc/systemd/system", ".service"},
}};

// Suffixes that move an entry aside; the first that matches decides.
inline constexpr std::string_view kDisabledSuffix = ".velmo-disabled";
inline constexpr std::string_view kRemovedSuffix = ".velmo-removed";
inline constexpr std::array<std::string_view, 2> kEntrySuffixes{kDisabledSuffix, kRemovedSuffix};
// A move's successful replies: the daemon made it, or found nothing under the source name (a
// retry after a lost answer meets its own first try there). The app tells them apart by text.
inline constexpr std::string_view kMoveMadeReply = "Moved";
inline constexpr std::string_view kMoveSourceGoneReply = "Source already gone";

// An older copy kept aside when a move would otherwise write over a paused or removed copy whose
// content differs (as the package manager keeps its own old copies): NAME.velmo-old, then
// NAME.velmo-old.2, .3 ... (protocol/OlderCopies.h). Never replaced, never read by a scan: each is
// the user's to restore or delete by hand.
inline constexpr std::string_view kOldCopySuffix = ".velmo-old";

// At most this many older copies per entry and folder; beyond, a move that would keep one more is
// refused, naming the folder and the copies to clean up. No move ever makes a file, so each older
// copy stands for a file that someone who may write the folder made (a package's new copy of an
// entry written while it was paused): at one per package upgrade, years of them. Every move that
// finds a different copy in its way looks at each of these names (comparing content only with
// copies of the same size), so what a flood of them costs a move stays this many lookups, whatever
// else the folder holds; two digits keep the names short in a listing.
inline constexpr int kMaxOlderCopies = 99;

} // namespace velmo::protocol
