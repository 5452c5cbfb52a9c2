/*
 * Decides whether the running daemon's binary has been replaced on disk. The constructor records
 * the device and inode of the running image (stat follows /proc/self/exe even once deleted) and
 * takes the installed path from that link, with any " (deleted)" mark stripped. replaced() then
 * checks the image's link for the mark and compares the inode now at the installed path with the
 * recorded one. When no identity could be taken at construction, replaced() answers false every
 * time.
 */
#include "helper/ExecutableWatch.h"

#include <cerrno>
#include <climits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmo::helper {
namespace {

constexpr std::string_view kDeletedMark = " (deleted)";
constexpr const char* kSelfExe = "/proc/self/exe";

std::string readLink(const std::string& path) {
    // A link filling the whole buffer may have been cut short, so it counts as a failure like an
    // error does, and both give an empty string.
    std::vector<char> buf(PATH_MAX + 32);
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) {
        return {};
    }
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

} // namespace

std::string withoutDeletedMark(const std::string& shown, bool& deleted) {
    // For example, "/usr/bin/x (deleted)" gives "/usr/bin/x" with deleted set to true; any other
    // text comes back unchanged with deleted false.
    deleted = shown.ends_with(kDeletedMark);
    return deleted ? shown.substr(0, shown.size() - kDeletedMark.size()) : shown;
}

InstalledExecutableWatch::InstalledExecutableWatch()
    : InstalledExecutableWatch(kSelfExe, [] {
          bool deleted = false;
          return withoutDeletedMark(readLink(kSelfExe), deleted);
      }()) {}

InstalledExecutableWatch::InstalledExecutableWatch(std::string image, std::string installed)
    : image_(std::move(image)), installed_(std::move(installed)) {
    struct stat st {};
    // An unreadable link leaves installed_ empty, and known_ then stays false.
    if (!installed_.empty() && ::stat(image_.c_str(), &st) == 0) {
        known_ = true;
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
}

bool InstalledExecutableWatch::replaced() const {
    if (!known_) {
        return false; // never sure what runs: never a reason to stop
    }
    bool deleted = false;
    withoutDeletedMark(readLink(image_), deleted);
    if (deleted) {
        return true;
    }
    struct stat st {};
    if (::stat(installed_.c_str(), &st) != 0) {
        // Gone is replaced (or removed: a daemon of a removed package should end too); any other
        // failure says nothing.
        return errno == ENOENT;
    }
    return st.st_dev != device_ || st.st_ino != inode_;
}

} // namespace velmo::helper
