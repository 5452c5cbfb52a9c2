#include "platform/linux/DesktopCatalogue.h"

#include "platform/linux/SysFiles.h"
#include "runtime/Files.h"
#include "runtime/Text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace velmo::platform {
namespace {

using desktopentry::desktopFileId;
using desktopentry::execProgram;
using desktopentry::parseDesktopEntry;

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), runtime::asciiLower);
    return out;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto colon = text.find(':', start);
        if (colon == std::string::npos) {
            colon = text.size();
        }
        // Only absolute folders: a relative entry would depend on our working folder.
        if (colon > start && text[start] == '/') {
            out.push_back(text.substr(start, colon - start));
        }
        start = colon + 1;
    }
    return out;
}

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> realPath(const std::string& path) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) == nullptr) {
        return std::nullopt;
    }
    return std::string(buf);
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

} // namespace

DesktopCatalogue::DesktopCatalogue(std::vector<std::string> dataDirs,
                                   std::vector<std::string> searchPath)
    : dataDirs_(std::move(dataDirs)), searchPath_(std::move(searchPath)) {}

DesktopCatalogue DesktopCatalogue::forSession(const Env& env) {
    const auto home = env("HOME").value_or("");
    auto dataHome = env("XDG_DATA_HOME").value_or("");
    if (dataHome.empty() || dataHome.front() != '/') {
        dataHome = home.empty() ? std::string() : home + "/.local/share";
    }
    auto dataDirs = env("XDG_DATA_DIRS").value_or("");
    if (dataDirs.empty()) {
        dataDirs = "/usr/local/share:/usr/share";
    }
    std::vector<std::string> dirs;
    if (!dataHome.empty()) {
        dirs.push_back(dataHome);
    }
    for (auto& d : splitList(dataDirs)) {
        dirs.push_back(std::move(d));
    }
    return DesktopCatalogue(std::move(dirs), splitList(env("PATH").value_or("/usr/bin:/bin")));
}

std::size_t DesktopCatalogue::size() {
    load();
    return entries_.size();
}

void DesktopCatalogue::load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    for (const auto& dir : dataDirs_) {
        if (!dir.empty()) {
            scan(dir + "/applications", "");
        }
    }
    // Hidden entries only served to hide the id in folders of lower rank.
    std::erase_if(entries_, [](const auto& kv) { return kv.second.hidden; });
}

void DesktopCatalogue::scan(const std::string& folder, const std::string& prefix) {
    for (const auto& name : sysfiles::list(folder)) {
        const auto path = folder + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (prefix.size() < 256) {
                scan(path, prefix + name + "/");
            }
            continue;
        }
        const auto id = desktopFileId(prefix + name);
        if (!id || entries_.count(*id) != 0) {
            continue;
        }
        const auto text = runtime::readFile(path, 256 << 10);
        if (!text) {
            continue;
        }
        auto entry = parseDesktopEntry(*text);
        if (!entry) {
            continue;
        }
        entry->id = *id;
        entry->path = path;
        entry->binaries = resolveBinaries(*entry);
        entry->programName = lower(baseName(execProgram(entry->exec)));
        entries_.emplace(*id, std::move(*entry));
    }
}

std::vector<std::string> DesktopCatalogue::resolveBinaries(const DesktopEntry& entry) const {
    std::vector<std::string> out;
    for (const auto& program : {execProgram(entry.exec), entry.tryExec}) {
        if (program.empty()) {
            continue;
        }
        std::optional<std::string> found;
        if (program.find('/') != std::string::npos) {
            found = realPath(program);
        } else {
            for (const auto& dir : searchPath_) {
                const auto candidate = dir + "/" + program;
                if (isExecutableFile(candidate)) {
                    found = realPath(candidate);
                    break;
                }
            }
        }
        if (found && std::find(out.begin(), out.end(), *found) == out.end()) {
            out.push_back(*found);
        }
    }
    return out;
}

const DesktopEntry* DesktopCatalogue::byId(std::string_view id) {
    load();
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

const DesktopEntry* DesktopCatalogue::byWindowClass(std::string_view instance,
                                                    std::string_view windowClass) {
    load();
    if (instance.empty() && windowClass.empty()) {
        return nullptr;
    }
    // The entry's own statement wins, then its id, then its program's name.
    for (const auto& [id, e] : entries_) {
        if (!e.startupWmClass.empty() &&
            (e.startupWmClass == windowClass || e.startupWmClass == instance)) {
            return &e;
        }
    }
    const auto matches = [&](std::string_view name) {
        return !name.empty() && (runtime::equalsIgnoringCase(name, windowClass) ||
                                 runtime::equalsIgnoringCase(name, instance));
    };
    for (const auto& [id, e] : entries_) {
        if (matches(id)) {
            return &e;
        }
    }
    // A program often has several entries: the one its menu shows names it, before the ones kept
    // out of menus for its side jobs ("Create Launcher on the panel" runs the panel too).
    const DesktopEntry* unlisted = nullptr;
    for (const auto& [id, e] : entries_) {
        if (matches(e.programName)) {
            if (!e.noDisplay) {
                return &e;
            }
            unlisted = unlisted != nullptr ? unlisted : &e;
        }
    }
    return unlisted;
}

bool DesktopCatalogue::runsExecutable(const DesktopEntry& entry, std::string_view executable) {
    return std::find(entry.binaries.begin(), entry.binaries.end(), executable) !=
           entry.binaries.end();
}

const DesktopEntry* DesktopCatalogue::byBinaryFolder(std::string_view folder) {
    load();
    if (folder.empty() || folder.back() != '/') {
        return nullptr;
    }
    for (const auto& [id, e] : entries_) {
        for (const auto& binary : e.binaries) {
            if (binary.size() > folder.size() && binary.starts_with(folder)) {
                return &e;
            }
        }
    }
    return nullptr;
}

} // namespace velmo::platform
