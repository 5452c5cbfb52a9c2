/*
 * Reads one name's identity and status times with statx, without following a link, and renders an
 * identity as log text.
 */
#include "helper/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace velmo::helper {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

std::int64_t nanosOf(const struct statx_timestamp& t) {
    // For example, tv_sec 2 and tv_nsec 5 give 2000000005.
    return t.tv_sec * kNanosPerSecond + t.tv_nsec;
}

} // namespace

std::optional<FileFacts> factsOf(int dirFd, const std::string& name) {
    struct statx st {};
    if (::statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_INO | STATX_CTIME | STATX_BTIME, &st) != 0) {
        return std::nullopt;
    }
    FileFacts facts;
    facts.identity.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    facts.identity.inode = st.stx_ino;
    // born is set only when statx reports a birth time in stx_mask; otherwise it stays nullopt.
    if ((st.stx_mask & STATX_BTIME) != 0) {
        facts.identity.born = nanosOf(st.stx_btime);
    }
    facts.regular = S_ISREG(st.stx_mode);
    facts.changedAt = nanosOf(st.stx_ctime);
    return facts;
}

std::string describeFile(const FileIdentity& file) {
    std::string text =
        "device " + std::to_string(file.device) + " inode " + std::to_string(file.inode);
    // Pads the fraction to nine digits: born 1700000000000000001 gives "1700000000.000000001". A
    // negative birth time is left out of the text.
    if (file.born && *file.born >= 0) {
        std::string nanos = std::to_string(*file.born % kNanosPerSecond);
        nanos.insert(0, 9 - nanos.size(), '0');
        text += " born " + std::to_string(*file.born / kNanosPerSecond) + "." + nanos;
    }
    return text;
}

} // namespace velmo::helper
