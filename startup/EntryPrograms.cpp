/*
 * Turns an entry's programs into the resolved executables that stand for it. Each program is
 * looked up on the search path by programOnPath, resolved through realpath, then dropped if it is
 * a shell or interpreter or was already listed. Output order follows the first appearance of each
 * resolved path.
 */
#include "startup/EntryPrograms.h"

#include "startup/FolderScan.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <optional>

namespace velmo::startup {
namespace {

constexpr std::array<std::string_view, 11> kShells{"sh",   "ash", "bash", "dash", "zsh",    "ksh",
                                                   "mksh", "csh", "tcsh", "fish", "busybox"};
// Interpreters, also under a versioned name ("python3.11").
constexpr std::array<std::string_view, 13> kInterpreters{
    "python", "pypy", "perl",  "ruby", "node", "nodejs", "lua",
    "luajit", "php",  "tclsh", "wish", "gjs",  "java"};

std::optional<std::string> realPath(const std::string& path) {
    char buf[PATH_MAX];
    // Fails for a missing file or a dangling link, so such a program yields nothing.
    if (::realpath(path.c_str(), buf) == nullptr) {
        return std::nullopt;
    }
    return std::string(buf);
}

// An empty string counts as a version, so a bare "python" matches as well as "python3.11".
bool isVersion(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

} // namespace

bool isInterpreter(std::string_view executable) {
    const auto slash = executable.rfind('/');
    const auto name = slash == std::string_view::npos ? executable : executable.substr(slash + 1);
    if (std::find(kShells.begin(), kShells.end(), name) != kShells.end()) {
        return true;
    }
    return std::any_of(kInterpreters.begin(), kInterpreters.end(), [name](std::string_view i) {
        // For "python3.11" the prefix "python" leaves "3.11", all digits and dots; "pythonw" is
        // rejected.
        return name.starts_with(i) && isVersion(name.substr(i.size()));
    });
}

std::vector<std::string> entryExecutables(const std::vector<std::string>& programs,
                                          const std::vector<std::string>& searchPath) {
    std::vector<std::string> out;
    for (const auto& program : programs) {
        const std::string found = programOnPath(program, searchPath);
        if (found.empty() || found.front() != '/') {
            continue; // not on the search path, or relative to nothing we know
        }
        const auto real = realPath(found);
        // Both names are checked: "/bin/sh" linking to a differently named binary is still
        // excluded. Duplicates are compared by resolved path.
        if (!real || isInterpreter(*real) || isInterpreter(found) ||
            std::find(out.begin(), out.end(), *real) != out.end()) {
            continue;
        }
        out.push_back(*real);
    }
    return out;
}

} // namespace velmo::startup
