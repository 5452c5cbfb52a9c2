#include "platform/linux/ProcProcessSource.h"

#include "platform/linux/ProcText.h"
#include "platform/linux/SysFiles.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::platform {

ProcProcessSource::ProcProcessSource(SysRoot root) : root_(std::move(root)) {
    procFd_.reset(::open(root_.path("/proc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (const auto text = sysfiles::read(root_.path("/proc/stat"))) {
        bootTime_ = proctext::parseBootTime(*text).value_or(0);
    }
    if (const long t = ::sysconf(_SC_CLK_TCK); t > 0) {
        ticks_ = t;
    }
    if (const long p = ::sysconf(_SC_PAGESIZE); p > 0) {
        pageSize_ = p;
    }
}

void ProcProcessSource::listPids(std::vector<int>& out) {
    out.clear();
    if (!procFd_) {
        return;
    }
    // A fresh descriptor each time: a directory stream cannot be rewound reliably across passes
    // while its descriptor is shared.
    runtime::UniqueFd fd(::openat(procFd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd.get()), ::closedir);
    if (!dir) {
        return;
    }
    fd.release(); // the stream owns it now
    while (const dirent* e = ::readdir(dir.get())) {
        int pid = 0;
        const char* p = e->d_name;
        if (*p == '\0') {
            continue;
        }
        for (; *p >= '0' && *p <= '9'; ++p) {
            pid = pid * 10 + (*p - '0');
        }
        if (*p == '\0' && pid > 0) {
            out.push_back(pid);
        }
    }
}

long ProcProcessSource::readInto(int pid, const char* file) {
    if (!procFd_) {
        return -1;
    }
    char path[64];
    const auto end = fmt::format_to_n(path, sizeof path - 1, "{}/{}", pid, file).out;
    *end = '\0';
    const runtime::UniqueFd fd(::openat(procFd_.get(), path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return -1;
    }
    long total = 0;
    for (;;) {
        const auto n = ::read(fd.get(), buffer_.data() + total, buffer_.size() - total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n < 0) {
                total = -1;
            }
            break;
        }
        total += n;
        if (static_cast<std::size_t>(total) == buffer_.size()) {
            break;
        }
    }
    return total;
}

bool ProcProcessSource::readStat(int pid, ProcStat& out) {
    const long n = readInto(pid, "stat");
    if (n <= 0) {
        return false;
    }
    return proctext::parseProcStat(std::string_view(buffer_.data(), n), out) && out.pid == pid;
}

std::optional<std::string> ProcProcessSource::readExecutablePath(int pid) {
    if (!procFd_) {
        return std::nullopt;
    }
    char path[32];
    const auto end = fmt::format_to_n(path, sizeof path - 1, "{}/exe", pid).out;
    *end = '\0';
    const auto n = ::readlinkat(procFd_.get(), path, buffer_.data(), buffer_.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer_.size()) {
        return std::nullopt;
    }
    return std::string(proctext::stripDeleted(std::string_view(buffer_.data(), n)));
}

std::optional<std::string> ProcProcessSource::readCgroup(int pid) {
    const long n = readInto(pid, "cgroup");
    if (n <= 0) {
        return std::nullopt;
    }
    return std::string(buffer_.data(), n);
}

std::optional<std::uint32_t> ProcProcessSource::readOwner(int pid) {
    if (!procFd_) {
        return std::nullopt;
    }
    char path[32];
    const auto end = fmt::format_to_n(path, sizeof path - 1, "{}", pid).out;
    *end = '\0';
    // The kernel gives a process's own /proc folder its effective user, even where it marks the
    // files inside as root's (a process that may not be dumped): one stat, no text to read.
    struct stat st {};
    if (::fstatat(procFd_.get(), path, &st, 0) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(st.st_uid);
}

} // namespace velmo::platform
