/*
 * Simulates a machine under one temporary folder, preferring memory-backed storage: the three
 * entry folders, the programs entries run, the daemon's state folder, enablement links and a fake
 * systemd. Entries are created through write(), which stamps each content with a serial number.
 * snapshot() reads back each file's serial, Hidden flag and inode, plus the links and running
 * units. serve() starts the helper daemon on its first request, lets it finish changes a killed
 * predecessor left cut short, and reports each file that changed to finishedCutShort. A
 * DaemonKilled exception drops the daemon so that the next serve() starts a fresh one.
 */
#include "tests/startup/property/Machine.h"

#include "protocol/Constants.h"
#include "protocol/WireFormat.h"

#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace velmo::startup::property {
namespace {

namespace fs = std::filesystem;

// Each written content carries its serial after one of these markers; serialIn tries the desktop
// marker before the unit marker.
constexpr std::string_view kDesktopSerial = "X-Velmo-Test-Serial=";
constexpr std::string_view kUnitSerial = "# serial ";
// Folder under the units folder where an enablement symlink per unit lives; linked() treats only a
// symlink there as enabled.
constexpr std::string_view kWants = "multi-user.target.wants";

// The daemon and the app make every rename durable, and thousands of sequences of them would wait
// on the disk for most of their time: the machine lives in memory where it can.
std::string memoryBacked() {
    constexpr long kTmpfs = 0x01021994;
    struct statfs fs {};
    // Any failure, whether statfs errors, another filesystem type or no write access, returns
    // empty, and machineRoot then uses the default temporary location.
    if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == kTmpfs && ::access("/dev/shm", W_OK) == 0) {
        return "/dev/shm/velmo-tests";
    }
    return {};
}

velmo::test::TempDir machineRoot() {
    const std::string base = memoryBacked();
    return base.empty() ? velmo::test::TempDir() : velmo::test::TempDir(base);
}

// A file that cannot be opened reads as an empty string, which serialIn turns into serial 0.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isUnitName(const std::string& name) {
    // Matches anywhere in the name, so "u.service.paused" also counts as a unit.
    return name.find(".service") != std::string::npos;
}

// "a" for "a.desktop...", "u.service" for "u.service...".
std::string idOfName(const std::string& name) {
    if (const auto unit = name.find(".service"); unit != std::string::npos) {
        // The 8 is the length of ".service": "u.service.x" is found at 1 and cut to its first 9
        // characters, "u.service"; a name with neither suffix is kept whole.
        return name.substr(0, unit + 8);
    }
    return name.substr(0, name.find(".desktop"));
}

std::string contentFor(const std::string& name, const std::string& program, int serial,
                       bool hidden) {
    // Every copy of an entry, under whatever name, gets the same display name.
    const std::string display = displayNameOf(idOfName(name));
    if (isUnitName(name)) {
        // Units ignore `hidden`; only the desktop branch can add Hidden=true.
        return "[Unit]\nDescription=" + display + "\n\n[Service]\nExecStart=" + program + "\n" +
               std::string(kUnitSerial) + std::to_string(serial) +
               "\n\n[Install]\nWantedBy=multi-user.target\n";
    }
    return "[Desktop Entry]\nType=Application\nName=" + display + "\nExec=" + program + "\n" +
           std::string(kDesktopSerial) + std::to_string(serial) + "\n" +
           (hidden ? "Hidden=true\n" : "");
}

} // namespace

std::string displayNameOf(const std::string& id) {
    static const std::map<std::string, std::string> names{
        {"a", "Alpha"}, {"b", "Bravo"}, {"u.service", "Uniform"}, {"w.service", "Whiskey"}};
    const auto it = names.find(id);
    // Unknown ids stand for themselves.
    return it == names.end() ? id : it->second;
}

int serialIn(const std::string& text) {
    for (const auto marker : {kDesktopSerial, kUnitSerial}) {
        if (const auto at = text.find(marker); at != std::string::npos) {
            // atoi reads the digits right after the marker; no digits yields 0, the same as having
            // no marker.
            return std::atoi(text.c_str() + at + marker.size());
        }
    }
    return 0;
}

std::optional<FileFacts> Snapshot::at(Place place, const std::string& name) const {
    const auto it = files.find({place, name});
    return it == files.end() ? std::nullopt : std::optional(it->second);
}

std::set<int> Snapshot::serials() const {
    std::set<int> out;
    for (const auto& [where, facts] : files) {
        // Copies and hard links of one content collapse into one serial; files without a marker
        // add 0.
        out.insert(facts.serial);
    }
    return out;
}

// root_ is declared before systemd_, so the folder exists when systemd_ is built; systemd_ gets a
// callback into linked() for enablement.
Machine::Machine()
    : root_(machineRoot()), systemd_(root_.file("etc/systemd/system"),
                                     [this](const std::string& unit) { return linked(unit); }) {
    for (const auto* sub : {"home/.config/autostart", "etc/xdg/autostart", "etc/systemd/system",
                            "usr/lib/systemd/system", "etc/init.d", "opt", "bin"}) {
        fs::create_directories(root_.file(sub));
    }
    const std::string state = root_.file("var/lib/velmo-helper");
    fs::create_directories(state);
    fs::permissions(state, fs::perms::owner_all);
    // The user's autostart folder is not listed here; only the xdg and units folders are.
    config_.startupFolders = {{folder(Place::xdg), ".desktop", false},
                              {folder(Place::units), ".service", true}};
    config_.dropCachesPath = root_.file("drop_caches");
    config_.tools = {"/fake/sync", systemd_.path(), root_.file("bin/resolvectl"),
                     root_.file("bin/nscd")};
    config_.otherUnitFolders = {root_.file("usr/lib/systemd/system")};
    config_.initScriptFolder = root_.file("etc/init.d");
    config_.stateFolder = state;
}

std::string Machine::folder(Place place) const {
    switch (place) {
    case Place::user:
        return root_.file("home/.config/autostart");
    case Place::xdg:
        return root_.file("etc/xdg/autostart");
    case Place::units:
        return root_.file("etc/systemd/system");
    }
    return {};
}

std::string Machine::path(Place place, const std::string& name) const {
    return folder(place) + "/" + name;
}

std::optional<std::pair<Place, std::string>> Machine::locate(const std::string& path) const {
    for (const Place place : {Place::user, Place::xdg, Place::units}) {
        const std::string prefix = folder(place) + "/";
        // Only direct children count, so a link under the wants folder is not located.
        if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos) {
            return std::pair(place, path.substr(prefix.size()));
        }
    }
    return std::nullopt;
}

StartupSources Machine::sources() const {
    const auto env = [this](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "PATH") {
            return root_.file("bin");
        }
        if (std::string_view(name) == "XDG_CURRENT_DESKTOP") {
            return "GNOME";
        }
        return std::nullopt;
    };
    auto s = StartupSources::forLinux(folder(Place::user), root_.file("home"), env);
    // Replaces the second and third folders forLinux produced with this machine's xdg and units
    // folders.
    s.folders[1].path = folder(Place::xdg);
    s.folders[2].path = folder(Place::units);
    s.otherUnitFolders = config_.otherUnitFolders;
    s.initScriptFolder = config_.initScriptFolder;
    s.cgroupRoot = root_.file("cgroup");
    s.removableRoots = {root_.file("media")};
    return s;
}

int Machine::write(Place place, const std::string& name, bool hidden) {
    // Serials start at 1, so 0 always means no serial.
    const int serial = nextSerial_++;
    // In place: a package rewrites the file it owns, and every name linked to it reads the new
    // content too.
    std::ofstream(path(place, name), std::ios::binary | std::ios::trunc)
        << contentFor(name, program(idOfName(name)), serial, hidden);
    return serial;
}

bool Machine::exists(Place place, const std::string& name) const {
    struct stat st {};
    // lstat, so a dangling symlink still counts as present.
    return ::lstat(path(place, name).c_str(), &st) == 0;
}

std::string Machine::program(const std::string& id) const {
    // Uses the text before the first dot: "u.service" maps to opt/u/run, and "a" to opt/a/run.
    return root_.file("opt/" + id.substr(0, id.find('.')) + "/run");
}

void Machine::setProgram(const std::string& id, bool present) {
    const std::string file = program(id);
    std::error_code ec;
    if (!present) {
        // Errors are ignored, so removing a program that is already gone is fine.
        fs::remove(file, ec);
        return;
    }
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file) << "#!/bin/sh\n";
    // Owner-only permissions include execute, so the stub script is runnable.
    fs::permissions(file, fs::perms::owner_all, ec);
}

bool Machine::linked(const std::string& unit) const {
    struct stat st {};
    const std::string link = folder(Place::units) + "/" + std::string(kWants) + "/" + unit;
    // A regular file under the wants folder does not count as a link.
    return ::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void Machine::setLinked(const std::string& unit, bool present) {
    const std::string wants = folder(Place::units) + "/" + std::string(kWants);
    std::error_code ec;
    if (!present) {
        fs::remove(wants + "/" + unit, ec);
        return;
    }
    fs::create_directories(wants);
    // The link points at the unit's absolute path, even while no file is there; an existing link
    // leaves `ec` set and changes nothing.
    fs::create_symlink(path(Place::units, unit), wants + "/" + unit, ec);
}

Snapshot Machine::snapshot() const {
    Snapshot s;
    for (const Place place : {Place::user, Place::xdg, Place::units}) {
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder(place).c_str()),
                                                      &::closedir);
        // If the folder cannot be opened, the loop does not run and the place contributes no
        // files.
        while (const dirent* entry = dir ? ::readdir(dir.get()) : nullptr) {
            const std::string name = entry->d_name;
            struct stat st {};
            // Skips dot names, including "." and "..", as well as symlinks and directories such as
            // the wants folder.
            if (name.front() == '.' || ::lstat(path(place, name).c_str(), &st) != 0 ||
                !S_ISREG(st.st_mode)) {
                continue;
            }
            const std::string text = readText(path(place, name));
            // Hidden is a substring test on the whole text; changedAt stays 0.
            s.files[{place, name}] = {serialIn(text), text.find("Hidden=true") != std::string::npos,
                                      st.st_ino};
        }
    }
    // Only these two units are checked for links.
    for (const std::string unit : {"u.service", "w.service"}) {
        if (linked(unit)) {
            s.linked.insert(unit);
        }
    }
    s.running = systemd_.runningUnits();
    return s;
}

namespace {

std::int64_t coarseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // The coarse clock ticks in steps, so two calls a few milliseconds apart can return the same
    // value.
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

void Machine::changedByHand() {
    byHandAt_ = coarseNow();
}

void Machine::letTimePassSinceByHand() {
    if (!byHandAt_) {
        return;
    }
    // Polls every half millisecond until the coarse clock is strictly past the recorded moment;
    // clearing it afterwards makes the next call return at once.
    while (coarseNow() <= *byHandAt_) {
        const timespec pause{0, 500'000};
        ::nanosleep(&pause, nullptr);
    }
    byHandAt_.reset();
}

bool Machine::changeCutShortAroundItsStopOrStart(const std::string& unit) const {
    for (const std::string_view suffix : protocol::kEntrySuffixes) {
        const std::string record =
            config_.stateFolder + "/" + unit + std::string(suffix) + ".state";
        // A missing record file yields no lines and so is skipped.
        std::ifstream in(record);
        std::string line;
        while (std::getline(in, line)) {
            if (line == "pausing" || line == "enabling") {
                return true;
            }
        }
    }
    return false;
}

protocol::HelperReply Machine::serve(const std::string& from, const std::string& to,
                                     const helper::PeerCredentials& caller) {
    try {
        if (!daemon_) {
            daemon_ = std::make_unique<helper::HelperService>(config_, systemd_.runner(), clock_);
            // As it starts, before it serves this request.
            const Snapshot before = snapshot();
            daemon_->finishChangesCutShort();
            if (finishedCutShort) {
                const Snapshot after = snapshot();
                for (const auto& [file, facts] : after.files) {
                    // Facts compare serial, flag and inode, so rewritten, renamed-in and new files
                    // all report; a name present in two places can report twice.
                    if (before.at(file.first, file.second) != facts) {
                        finishedCutShort(file.second);
                    }
                }
                // The second pass catches files the repair removed.
                for (const auto& [file, facts] : before.files) {
                    if (!after.at(file.first, file.second)) {
                        finishedCutShort(file.second);
                    }
                }
            }
        }
        return daemon_->handle(protocol::Request::moveStartupEntry(0, from, to), caller);
    } catch (const DaemonKilled&) {
        // The dead instance is discarded before rethrowing, so the caller sees the kill and the
        // next serve() builds a new daemon.
        daemon_.reset();
        throw;
    }
}

} // namespace velmo::startup::property
