#include "runtime/Files.h"

#include "runtime/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::runtime {
namespace {

std::string errnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

} // namespace

std::optional<std::string> makeDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) {
        return std::string("empty folder path");
    }
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) {
            continue;
        }
        if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
            return errnoText("cannot create", partial);
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return "not a folder: " + path;
    }
    return std::nullopt;
}

std::optional<std::string> writeFileAtomically(const std::string& path, std::string_view bytes,
                                               unsigned mode) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string tmpl = path + ".tmp-XXXXXX";
    UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (!fd) {
        return errnoText("cannot create temporary file for", path);
    }
    auto fail = [&](const char* what) {
        std::string err = errnoText(what, tmpl);
        ::unlink(tmpl.c_str());
        return err;
    };
    if (::fchmod(fd.get(), mode) != 0) {
        return fail("cannot set mode of");
    }
    std::size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("cannot write");
        }
        off += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) {
        return fail("cannot sync");
    }
    if (::close(fd.release()) != 0) {
        return fail("cannot close");
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        return fail("cannot rename");
    }
    const UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd) {
        ::fsync(dirFd.get());
    }
    return std::nullopt;
}

ReadResult tryReadFile(const std::string& path, std::size_t maxBytes) {
    // Non-blocking, so a FIFO or a device someone left under one of our names cannot hold us in
    // open(); whatever it is, it is refused below before a byte is read.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        return {std::nullopt, errnoText("cannot open", path)};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return {std::nullopt, errnoText("cannot examine", path)};
    }
    if (!S_ISREG(st.st_mode)) {
        return {std::nullopt, "not a regular file: " + path};
    }
    std::string out;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {std::nullopt, errnoText("cannot read", path)};
        }
        if (n == 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > maxBytes) {
            return {std::nullopt, "larger than " + std::to_string(maxBytes) + " bytes: " + path};
        }
    }
    return {std::move(out), {}};
}

std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes) {
    return tryReadFile(path, maxBytes).bytes;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace velmo::runtime
