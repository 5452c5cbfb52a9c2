#include "runtime/EntryContent.h"

#include "runtime/ReadFull.h"
#include "runtime/UniqueFd.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::runtime {
namespace {

// The file itself, never what a link names; a FIFO under the name must not hold the caller at its
// open, so it opens without waiting and is then turned away as not regular.
UniqueFd openRegular(int dirFd, const std::string& name, struct stat& st) {
    UniqueFd fd(
        ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    return fd;
}

bool sameFiles(int dirFd, const std::string& a, const std::string& b) {
    struct stat stA {};
    struct stat stB {};
    const auto fdA = openRegular(dirFd, a, stA);
    const auto fdB = openRegular(dirFd, b, stB);
    if (!fdA || !fdB || stA.st_size != stB.st_size ||
        static_cast<std::size_t>(stA.st_size) > kMaxComparedEntry) {
        return false;
    }
    std::array<char, 1024> bufA{};
    std::array<char, 1024> bufB{};
    // Read to the end of both, so a file that grew meanwhile is not the same either.
    std::size_t total = 0;
    while (total <= kMaxComparedEntry) {
        const ssize_t nA = readFull(fdA.get(), bufA.data(), bufA.size());
        const ssize_t nB = readFull(fdB.get(), bufB.data(), bufB.size());
        if (nA < 0 || nA != nB ||
            std::memcmp(bufA.data(), bufB.data(), static_cast<std::size_t>(nA)) != 0) {
            return false;
        }
        if (nA == 0) {
            return true;
        }
        total += static_cast<std::size_t>(nA);
    }
    return false;
}

bool sameLinks(int dirFd, const std::string& a, const std::string& b) {
    std::array<char, 4096> targetA{};
    std::array<char, 4096> targetB{};
    const ssize_t nA = ::readlinkat(dirFd, a.c_str(), targetA.data(), targetA.size());
    const ssize_t nB = ::readlinkat(dirFd, b.c_str(), targetB.data(), targetB.size());
    // A target that fills the buffer may have been cut short.
    return nA >= 0 && nA == nB && static_cast<std::size_t>(nA) < targetA.size() &&
           std::memcmp(targetA.data(), targetB.data(), static_cast<std::size_t>(nA)) == 0;
}

} // namespace

bool sameEntry(int dirFd, const std::string& a, const std::string& b) {
    struct stat stA {};
    struct stat stB {};
    if (::fstatat(dirFd, a.c_str(), &stA, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(dirFd, b.c_str(), &stB, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (S_ISLNK(stA.st_mode) && S_ISLNK(stB.st_mode)) {
        return sameLinks(dirFd, a, b);
    }
    return S_ISREG(stA.st_mode) && S_ISREG(stB.st_mode) && sameFiles(dirFd, a, b);
}

} // namespace velmo::runtime
