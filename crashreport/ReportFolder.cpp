#include "crashreport/ReportFolder.h"

#include "runtime/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace velmo::crashreport {
namespace {

bool isReportName(std::string_view name) {
    // A folder listing's name filter ignores case; "b.TXT" is not ours.
    return !name.starts_with('.') && name.ends_with(".txt");
}

// Some file systems keep no modification time; statx says so instead of making one up.
std::optional<ReportTime> modificationTime(const struct statx& st) {
    if ((st.stx_mask & STATX_MTIME) == 0) {
        return std::nullopt;
    }
    const auto since =
        std::chrono::seconds(st.stx_mtime.tv_sec) + std::chrono::nanoseconds(st.stx_mtime.tv_nsec);
    return std::chrono::floor<std::chrono::milliseconds>(
        std::chrono::sys_time<std::chrono::nanoseconds>(since));
}

std::string lastComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

std::vector<ReportFile> reportFilesIn(const std::string& folder) {
    std::vector<ReportFile> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!isReportName(name)) {
            continue;
        }
        std::string path = it->path().string();
        struct statx st {};
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MTIME, &st) !=
                0 ||
            (st.stx_mask & STATX_TYPE) == 0 || !S_ISREG(st.stx_mode)) {
            continue;
        }
        files.push_back({std::move(path), std::move(name), modificationTime(st)});
    }
    std::sort(files.begin(), files.end(),
              [](const ReportFile& a, const ReportFile& b) { return a.name < b.name; });
    return files;
}

std::string parentFolder(std::string_view folder) {
    while (folder.size() > 1 && folder.ends_with('/')) {
        folder.remove_suffix(1);
    }
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    return std::string(slash == 0 ? "/" : folder.substr(0, slash));
}

std::optional<std::string> moveFileInto(const std::string& file, const std::string& folder) {
    // Only a report file moves: a folder given in its place could replace an empty folder.
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        return std::string(std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return std::string("not a regular file");
    }
    // A failure here shows again, more precisely, in the rename.
    runtime::makeDirectories(folder, 0700);
    const std::string target = folder + "/" + lastComponent(file);
    if (::rename(file.c_str(), target.c_str()) != 0) {
        return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

} // namespace velmo::crashreport
