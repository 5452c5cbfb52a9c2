/*
 * Turns each scanned startup candidate into an item the list shows, and orders those items.
 * buildItem asks the resolver for the app and picks process figures from one scan's ScanFacts. It
 * derives the name, the footprint, the first-seen date, the leftover flag and the installer from
 * the candidate and that app. Every disk check goes through a FileProbe: system() reads the real
 * disk, and a replacement can fake files that cannot be arranged on the machine. sortItems only
 * reorders a list that is already built.
 */
#include "startup/ItemBuilder.h"

#include "runtime/Text.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace velmo::startup {
namespace {

// Word breaks for capitalised: space, tab, CR, LF and the Unicode line and paragraph separators.
// Punctuation such as '-' or '.' does not start a new word.
bool isWordBreak(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

// Folder part of a path, or empty when there is none: "/a/b" gives "/a", while "/a" and "a" both
// give "". The empty result is what ends the upward walk in volumeMounted.
std::string_view parentOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos || slash == 0 ? std::string_view()
                                                         : path.substr(0, slash);
}

// First root in list order that strictly contains `path`. A '/' must follow the root, so
// "/Volumes2/x" does not match "/Volumes", and the root itself does not count as inside it.
std::optional<std::string> rootOf(const std::string& path, const std::vector<std::string>& roots) {
    for (const auto& root : roots) {
        if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/') {
            return root;
        }
    }
    return std::nullopt;
}

// Sorting uses the enumerator's value, so the order in which Footprint is declared decides which
// footprint sorts first.
int weight(StartupItem::Footprint f) {
    return static_cast<int>(f);
}

} // namespace

FileProbe FileProbe::system() {
    FileProbe probe;
    probe.exists = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    };
    probe.volumeMounted = [](const std::string& path, const std::string& root) {
        // Walks up from the program's folder and stops before reaching `root`. With path
        // "/Volumes/Ext/App/x" and root "/Volumes", it tests "/Volumes/Ext/App", then
        // "/Volumes/Ext". A device number that differs from the parent's marks a mount point, so
        // the volume is present.
        for (auto folder = parentOf(path); folder.size() > root.size(); folder = parentOf(folder)) {
            struct stat self {};
            struct stat parent {};
            const std::string f(folder);
            const std::string p(parentOf(folder));
            // A folder that cannot be stat'ed is not taken as a mount point; the walk just moves
            // on to its parent.
            if (::stat(f.c_str(), &self) == 0 && ::stat(p.c_str(), &parent) == 0 &&
                self.st_dev != parent.st_dev) {
                return true;
            }
        }
        return false;
    };
    probe.birthTime = [](const std::string& path) -> std::optional<runtime::WallTime> {
        struct statx sx {};
        // File systems that keep no birth time leave STATX_BTIME out of the returned mask. That
        // gives no date rather than a zero time.
        if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) != 0 ||
            (sx.stx_mask & STATX_BTIME) == 0) {
            return std::nullopt;
        }
        // Seconds and nanoseconds are added separately; duration_cast truncates the nanoseconds to
        // WallTime's tick.
        return runtime::WallTime(std::chrono::seconds(sx.stx_btime.tv_sec)) +
               std::chrono::duration_cast<runtime::WallTime::duration>(
                   std::chrono::nanoseconds(sx.stx_btime.tv_nsec));
    };
    return probe;
}

std::string capitalised(std::string_view text) {
    // Works on UCS-4 code points, so letters outside ASCII change case too. Each code point maps
    // to exactly one: "hELLO wORLD" becomes "Hello World".
    const auto ucs = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
    std::u32string out;
    out.reserve(static_cast<std::size_t>(ucs.size()));
    bool wordStart = true;
    for (const auto c : ucs) {
        const auto cp = static_cast<char32_t>(c);
        if (isWordBreak(cp)) {
            wordStart = true;
            out.push_back(cp);
            continue;
        }
        out.push_back(wordStart ? QChar::toUpper(cp) : QChar::toLower(cp));
        wordStart = false;
    }
    return QString::fromUcs4(out.data(), static_cast<qsizetype>(out.size())).toStdString();
}

std::string prettifiedName(std::string_view identifier) {
    // Empty parts are dropped: "a..b" splits as a, b. An identifier that is empty or only dots
    // comes back unchanged.
    const auto parts = runtime::splitSkippingEmpty(identifier, '.');
    if (parts.empty()) {
        return std::string(identifier);
    }
    if (parts.size() == 1) {
        return capitalised(parts[0]);
    }
    // Only the last two parts count. With "com.google.keystone.agent", the vendor is "Keystone"
    // and the product is "Agent", giving "Keystone Agent". Hyphens in the product become spaces:
    // "com.foo.bar-helper" gives "Bar Helper".
    auto vendor = capitalised(parts[parts.size() - 2]);
    std::string product(parts.back());
    std::replace(product.begin(), product.end(), '-', ' ');
    product = capitalised(product);
    // Avoids doubled names. "com.acme.acme" gives "Acme", not "Acme Acme".
    if (QString::fromStdString(product).compare(QString::fromStdString(vendor),
                                                Qt::CaseInsensitive) == 0) {
        return vendor;
    }
    return vendor + " " + product;
}

std::optional<std::string> installerName(const RawCandidate& candidate,
                                         const std::optional<ResolvedApp>& resolved) {
    if (candidate.source == StartupItem::Source::userLinked) {
        return "you";
    }
    if (resolved && !resolved->displayName.empty()) {
        return resolved->displayName;
    }
    if (candidate.programPath) {
        const auto& program = *candidate.programPath;
        // Uses the component just before the first ".app/".
        // "/Applications/Foo.app/Contents/MacOS/foo" gives "Foo". A path that begins with ".app/"
        // and has no slash before it falls through.
        if (const auto app = program.find(".app/"); app != std::string::npos) {
            const auto before = std::string_view(program).substr(0, app);
            if (const auto slash = before.rfind('/'); slash != std::string_view::npos) {
                if (const auto name = before.substr(slash + 1); !name.empty()) {
                    return std::string(name);
                }
            }
        }
    }
    // The second dotted part, read as the vendor: "com.google.keystone" gives "Google". An
    // identifier with one part gives no installer.
    const auto parts = runtime::splitSkippingEmpty(candidate.identifier, '.');
    if (parts.size() >= 2) {
        return capitalised(parts[1]);
    }
    return std::nullopt;
}

bool isLeftover(const RawCandidate& candidate, const std::optional<ResolvedApp>& resolved,
                const FileProbe& probe, const std::vector<std::string>& removableRoots) {
    // A leftover's row offers Remove alone: without a file to move aside it would do nothing.
    if (!candidate.plistURL) {
        return false;
    }
    // An app that resolves but whose bundle is no longer at its URL does not rule out a leftover.
    // Only a present bundle does.
    if (resolved && probe.exists(resolved->appURL)) {
        return false;
    }
    // A relative program or a bare name cannot be checked on disk, so it never counts as leftover.
    if (!candidate.programPath || !candidate.programPath->starts_with('/')) {
        return false;
    }
    const auto& program = *candidate.programPath;
    if (probe.exists(program)) {
        return false;
    }
    // A program on a volume that is not plugged in is only away.
    if (const auto root = rootOf(program, removableRoots)) {
        // Under a removable root, the entry is a leftover only while that volume is mounted and
        // the program is still absent.
        return probe.volumeMounted(program, *root);
    }
    return true;
}

std::optional<std::string> runningAppBundleID(const std::string& primary,
                                              const std::string& fallback,
                                              const std::vector<platform::RunningApp>& running) {
    // Every running app is checked against `primary` before `fallback` is tried. An app that
    // matches only the fallback loses to any app that matches the primary.
    for (const auto* id : {&primary, &fallback}) {
        for (const auto& app : running) {
            if (app.bundleIdentifier == *id) {
                return *id;
            }
        }
    }
    return std::nullopt;
}

StartupItem buildItem(const RawCandidate& c, AppResolver& resolver, const ScanFacts& facts,
                      const FileProbe& probe) {
    const auto resolved = resolver.resolveApp(c);
    // Without a resolved app, the candidate's identifier stands in as the bundle identifier. The
    // same value drives the known-app lookup and the stats lookup.
    const std::string bundleID = resolved ? resolved->bundleID : c.identifier;
    const std::string baseName = resolved            ? resolved->displayName
                                 : c.displayNameHint ? *c.displayNameHint
                                                     : prettifiedName(c.identifier);
    const auto info = StartupItem::knownAppInfo(bundleID, c.identifier, baseName);

    std::optional<ProcessStats> stats;
    if (c.unitName) {
        // A unit's own figures, keyed by its file name, come first.
        if (const auto it = facts.unitStats.find(*c.unitName); it != facts.unitStats.end()) {
            stats = it->second;
        }
    }
    for (const auto* key : {&bundleID, &c.identifier}) {
        // The `!stats` test keeps the first hit. The bundle identifier wins over the raw
        // identifier, and neither replaces unit figures.
        if (const auto it = facts.stats.find(*key); !stats && it != facts.stats.end()) {
            stats = it->second;
        }
    }

    StartupItem item;
    item.id = itemIdentifier(c);
    item.bundleID = bundleID;
    item.displayName = info.name;
    item.description = info.description;
    if (resolved) {
        item.appURL = resolved->appURL;
    }
    item.plistURL = c.plistURL;
    item.isEnabled = c.isEnabled;
    item.isRunning = stats && stats->running;
    // An item with no figures reads 0% and 0 MB. footprintFor is still told, through its first
    // field, that no figures existed.
    item.cpuPercent = stats ? stats->cpu : 0;
    item.memoryMB = stats ? stats->memoryMB : 0;
    item.footprint = footprintFor(
        {stats.has_value(), item.isRunning, c.isEnabled, item.cpuPercent, item.memoryMB});
    item.timing = timingFor(c.registersAtLogin, item.isRunning);
    // Writability counts only when there is a file the actions could move.
    item.isUserWritable = c.plistIsUserWritable && c.plistURL.has_value();
    item.source = c.source;
    // Only the file under its enabled name counts: a paused entry has no first-seen date, nor
    // one its keys switch off (a disabled item is never new).
    if (c.plistURL && !c.switchedOffByKeys) {
        item.firstSeenAt = probe.birthTime(*c.plistURL);
    }
    // Must be strictly later than the last visit. No birth time means the item is not new.
    item.isNewSinceLastVisit = item.firstSeenAt && *item.firstSeenAt > facts.lastVisit;
    item.isLeftover = isLeftover(c, resolved, probe, facts.removableRoots);
    item.installerName = installerName(c, resolved);
    // A unit is the system's to stop: nothing here quits it.
    if (!c.unitName) {
        item.runningAppBundleID = runningAppBundleID(bundleID, c.identifier, facts.runningApps);
    }
    item.requiresConfirmation = info.requiresConfirmation;
    // Like isUserWritable, the flag holds only when the entry kept its file.
    item.switchedOffByKeys = c.switchedOffByKeys && c.plistURL.has_value();
    item.entryFile = c.entryFile;
    return item;
}

void sortItems(std::vector<StartupItem>& items) {
    // Uses the user's locale, ignoring case, for the last tie-break on names.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(), [&](const StartupItem& a, const StartupItem& b) {
        if (a.footprint != b.footprint) {
            return weight(a.footprint) > weight(b.footprint);
        }
        // Processor load weighs ten times a megabyte. 2% and 50 MB scores 70, which sorts before
        // 0% and 60 MB at 60.
        const double scoreA = a.cpuPercent * 10 + a.memoryMB;
        const double scoreB = b.cpuPercent * 10 + b.memoryMB;
        if (scoreA != scoreB) {
            return scoreA > scoreB;
        }
        if (a.isRunning != b.isRunning) {
            return a.isRunning;
        }
        return collator.compare(QString::fromStdString(a.displayName),
                                QString::fromStdString(b.displayName)) < 0;
    });
}

} // namespace velmo::startup
