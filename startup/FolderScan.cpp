#include "startup/FolderScan.h"

#include "protocol/Constants.h"
#include "protocol/OlderCopies.h"
#include "runtime/Files.h"
#include "startup/EntryFiles.h"
#include "startup/EntryPrograms.h"

#include <algorithm>
#include <dirent.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace velmo::startup {
namespace {

constexpr std::string_view kPaused = protocol::kDisabledSuffix;

// The folder's names, sorted, without hidden ones; empty when it cannot be listed.
std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] != '.') {
            names.emplace_back(entry->d_name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What one name in a folder stands for.
struct EntryName {
    std::string path;        // the file as it is on disk
    std::string enabledPath; // the file under its enabled name
    std::string base;        // the enabled name without the format's extension
    bool paused = false;
};

std::optional<EntryName> entryName(const StartupFolder& folder, const std::string& name) {
    // An older copy kept aside, under any of its names, is the user's to restore by hand, never
    // an entry of its own.
    if (protocol::isOldCopyName(name)) {
        return std::nullopt;
    }
    EntryName out;
    out.path = folder.path + "/" + name;
    std::string enabled = name;
    if (folder.format == EntryFormat::launchdPlist) {
        // Any name whose last extension is exactly "plist" or "velmo-disabled".
        const auto ext = lastExtension(name);
        if (ext == "velmo-disabled") {
            out.paused = true;
            enabled = std::string(withoutLastExtension(name));
        } else if (ext != "plist") {
            return std::nullopt;
        }
        out.enabledPath = folder.path + "/" + enabled;
        out.base = std::string(withoutLastExtension(enabled));
        return out;
    }
    if (enabled.ends_with(kPaused)) {
        out.paused = true;
        enabled.resize(enabled.size() - kPaused.size());
    }
    const auto extension = enabledExtension(folder.format);
    if (enabled.size() <= extension.size() || !enabled.ends_with(extension)) {
        return std::nullopt;
    }
    out.enabledPath = folder.path + "/" + enabled;
    out.base = enabled.substr(0, enabled.size() - extension.size());
    return out;
}

// Regular files only in the helper's folders; the user's own may link to theirs.
std::optional<struct stat> entryStat(const StartupFolder& folder, const std::string& path) {
    struct stat st {};
    const bool own = folder.changer == EntryChanger::app;
    const int rc = own ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return st;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The daemon would take this entry (by name) between its enabled and paused names.
bool helperAcceptsNames(const EntryName& e, const StartupSources& sources) {
    return protocol::checkMove(e.enabledPath, e.enabledPath + std::string(kPaused),
                               sources.helperRules())
        .plan.has_value();
}

bool hasEnablementLink(const std::string& folder, const std::string& unit) {
    for (const auto& name : listFolder(folder)) {
        if (!protocol::isEnablementFolderName(name)) {
            continue;
        }
        struct stat st {};
        const std::string sub = folder + "/" + name;
        if (::lstat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue;
        }
        const std::string link = sub + "/" + unit;
        if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            return true;
        }
    }
    return false;
}

bool definedElsewhere(const std::string& unit, const StartupSources& sources) {
    const auto templateName = protocol::unitTemplateOf(unit);
    struct stat st {};
    for (const auto& folder : sources.otherUnitFolders) {
        if (::lstat((folder + "/" + unit).c_str(), &st) == 0 ||
            (templateName && ::lstat((folder + "/" + *templateName).c_str(), &st) == 0)) {
            return true;
        }
    }
    for (const auto& script : protocol::initScriptsOf(unit)) {
        if (::lstat((sources.initScriptFolder + "/" + script).c_str(), &st) == 0) {
            return true;
        }
    }
    return false;
}

std::optional<RawCandidate> desktopCandidate(const StartupFolder& folder, const EntryName& e,
                                             const StartupSources& sources) {
    const auto text = runtime::readFile(e.path, kMaxEntryBytes);
    const auto facts = text ? autostartFacts(e.base, *text, sources.session) : std::nullopt;
    if (!facts || !facts->runsInThisDesktop) {
        return std::nullopt;
    }
    RawCandidate c;
    c.identifier = e.base;
    c.desktopComponent = facts->desktopComponent;
    if (!facts->name.empty()) {
        c.displayNameHint = facts->name;
    }
    if (!facts->program.empty()) {
        c.programPath = programOnPath(facts->program, sources.searchPath);
    }
    c.executables = entryExecutables(facts->programs, sources.searchPath);
    c.registersAtLogin = true;
    c.isEnabled = !e.paused && !facts->disabled;
    // Switched off by its own keys: the desktop's settings switch it back on, not a rename. One
    // of the user's own can still be moved aside whole (a leftover of an uninstalled program).
    if (!facts->disabled) {
        c.plistURL = e.enabledPath;
    } else if (folder.changer == EntryChanger::app && !e.paused) {
        c.plistURL = e.enabledPath;
        c.switchedOffByKeys = true;
    }
    return c;
}

std::optional<RawCandidate> unitCandidate(const StartupFolder& folder, const EntryName& e,
                                          const struct stat& file, const StartupSources& sources) {
    const std::string unit = std::string(fileNameOf(e.enabledPath));
    if (unit.ends_with("@.service")) {
        return std::nullopt; // a template runs only through its instances
    }
    const auto text = runtime::readFile(e.path, kMaxEntryBytes);
    const auto facts = text ? parseUnitFile(*text) : std::nullopt;
    if (!facts) {
        return std::nullopt;
    }
    RawCandidate c;
    c.identifier = e.base;
    c.displayNameHint = facts->description;
    c.programPath = facts->program;
    c.unitName = unit;
    c.registersAtLogin = hasEnablementLink(folder.path, unit);
    c.isEnabled = !e.paused;
    // The daemon checks a unit only when it goes aside; coming back is always allowed.
    const bool movable =
        e.paused || (file.st_size > 0 && !definedElsewhere(unit, sources) && c.registersAtLogin);
    if (movable) {
        c.plistURL = e.enabledPath;
    }
    return c;
}

std::optional<RawCandidate> launchdCandidate(const EntryName& e) {
    const auto bytes = runtime::readFile(e.path, kMaxEntryBytes);
    const auto plist = bytes ? parseLaunchdPlist(*bytes, fileNameOf(e.path)) : std::nullopt;
    if (!plist) {
        return std::nullopt;
    }
    RawCandidate c;
    c.identifier = plist->label;
    c.programPath = plist->program;
    c.plistURL = e.enabledPath;
    c.registersAtLogin = plist->runAtLoad;
    c.isEnabled = !e.paused;
    return c;
}

bool isPausedCopy(const RawCandidate& c) {
    return c.entryFile && c.entryFile->ends_with(kPaused);
}

// When the file under its name last changed: a rename sets it, and unlike the modification time
// nobody sets it by hand, and a package cannot give it the date of its build. The link's own for
// a link, which is what a pause renames.
std::optional<timespec> changedAt(const RawCandidate& c) {
    struct stat st {};
    if (!c.entryFile || ::lstat(c.entryFile->c_str(), &st) != 0) {
        return std::nullopt;
    }
    return st.st_ctim;
}

bool pausedLater(const std::optional<timespec>& a, const std::optional<timespec>& b) {
    if (!a || !b) {
        return a.has_value();
    }
    return a->tv_sec != b->tv_sec ? a->tv_sec > b->tv_sec : a->tv_nsec > b->tv_nsec;
}

// The paused copy paused last (the earlier folder's on a tie): an Enable right after a Disable
// gives back what that Disable paused, though another program's older copy reads first.
std::vector<RawCandidate>::iterator lastPaused(std::vector<RawCandidate>& copies) {
    auto chosen = copies.begin();
    auto chosenAt = changedAt(*chosen);
    for (auto it = std::next(copies.begin()); it != copies.end(); ++it) {
        if (const auto at = changedAt(*it); pausedLater(at, chosenAt)) {
            chosen = it;
            chosenAt = at;
        }
    }
    return chosen;
}

// One row for a desktop entry id found in several places (the user's folder first), as the
// session treats it: the first file under the enabled name is the one the session reads (a
// user's file shadows a system entry of the same name), and a paused copy shadows nothing. The
// row reads enabled when that file starts; its actions move
// - that file, unless it shadows another entry file, which moving it aside would start again:
//   the desktop's own settings handle both;
// - or, while that file does not start and a paused copy lies in a folder before it, that copy,
//   which once back under its name would shadow it;
// - with no file under the enabled name, the paused copy paused last, which Velmo cannot tell
//   from the others by anything but when.
RawCandidate sessionEntry(std::vector<RawCandidate> copies) {
    const auto isEntryFile = [](const RawCandidate& c) { return !isPausedCopy(c); };
    // Names sort a file before its paused copy, so only other folders' copies come before it.
    const auto decider = std::find_if(copies.begin(), copies.end(), isEntryFile);
    const bool starts = decider != copies.end() && decider->isEnabled;
    const auto actor = decider == copies.end()               ? lastPaused(copies)
                       : starts || decider == copies.begin() ? decider
                                                             : copies.begin();
    RawCandidate row = *actor;
    row.isEnabled = starts;
    if (actor == decider && std::any_of(std::next(decider), copies.end(), isEntryFile)) {
        row.plistURL.reset();
        row.switchedOffByKeys = false;
    }
    // What the other copies say of the program fills what the row's own leaves out.
    for (auto& c : copies) {
        if (!row.displayNameHint) {
            row.displayNameHint = std::move(c.displayNameHint);
        }
        if (!row.programPath) {
            row.programPath = std::move(c.programPath);
        }
        if (row.executables.empty()) {
            row.executables = std::move(c.executables);
        }
    }
    return row;
}

} // namespace

std::string programOnPath(const std::string& program, const std::vector<std::string>& searchPath) {
    if (program.empty() || program.find('/') != std::string::npos) {
        return program;
    }
    for (const auto& folder : searchPath) {
        std::string candidate = folder + "/" + program;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return program;
}

std::vector<RawCandidate> scanStartupFolder(const StartupFolder& folder,
                                            const StartupSources& sources) {
    std::vector<RawCandidate> out;
    for (const auto& name : listFolder(folder.path)) {
        const auto e = entryName(folder, name);
        const auto st = e ? entryStat(folder, e->path) : std::nullopt;
        if (!st) {
            continue;
        }
        std::optional<RawCandidate> c;
        switch (folder.format) {
        case EntryFormat::desktopEntry:
            c = desktopCandidate(folder, *e, sources);
            break;
        case EntryFormat::systemdUnit:
            c = unitCandidate(folder, *e, *st, sources);
            break;
        case EntryFormat::launchdPlist:
            c = launchdCandidate(*e);
            break;
        }
        if (!c) {
            continue;
        }
        c->plistIsUserWritable = folder.changer == EntryChanger::app;
        c->source = folder.source;
        c->entryFile = e->path;
        if (folder.changer == EntryChanger::helper && c->plistURL &&
            !helperAcceptsNames(*e, sources)) {
            c->plistURL.reset();
        }
        out.push_back(std::move(*c));
    }
    return out;
}

std::vector<RawCandidate> scanStartupFolders(const StartupSources& sources) {
    std::vector<RawCandidate> out;
    // Each desktop entry id's candidates, in the folders' order.
    std::map<std::string, std::vector<RawCandidate>> desktopIds;
    for (const auto& folder : sources.folders) {
        for (auto& c : scanStartupFolder(folder, sources)) {
            if (folder.format == EntryFormat::desktopEntry) {
                desktopIds[c.identifier].push_back(std::move(c));
            } else {
                out.push_back(std::move(c));
            }
        }
    }
    for (auto& [id, copies] : desktopIds) {
        out.push_back(sessionEntry(std::move(copies)));
    }
    return out;
}

} // namespace velmo::startup
