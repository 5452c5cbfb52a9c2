#pragma once

#include "helper/HelperService.h"
#include "startup/StartupSources.h"
#include "tests/helper/FakeServiceClock.h"
#include "tests/helper/FakeToolRunner.h"
#include "tests/startup/property/Systemd.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>

namespace velmo::startup::property {

// The user's autostart folder, the system's, and the system's units.
enum class Place { user, xdg, units };

// What one file of an entry folder holds, as the checks read it.
struct FileFacts {
    // Every content the machine writes carries a number of its own, so a content can be followed
    // through renames, links and copies; 0 for a file without one.
    int serial = 0;
    bool hidden = false; // a desktop entry its own keys switch off
    ino_t inode = 0;
    // When its name last changed, in nanoseconds; the clock behind it ticks coarsely, so two
    // renames a few milliseconds apart may read the same.
    std::int64_t changedAt = 0;

    bool operator==(const FileFacts&) const = default;
};

// The entry folders and the units at one moment.
struct Snapshot {
    std::map<std::pair<Place, std::string>, FileFacts> files;
    std::set<std::string> linked;  // units an enablement link names
    std::set<std::string> running; // units systemd runs

    std::optional<FileFacts> at(Place place, const std::string& name) const;
    // Every content present, wherever it lies.
    std::set<int> serials() const;
};

// Everything below one temporary folder that the app and the daemon act on: the three entry
// folders, the programs the entries run, the daemon's records, the units systemd runs, and the
// daemon's core itself, started on demand like socket activation starts it. Contents are written
// only through this class, each numbered.
class Machine {
public:
    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    std::string folder(Place place) const;
    std::string path(Place place, const std::string& name) const;
    // Where a path of the entry folders lies.
    std::optional<std::pair<Place, std::string>> locate(const std::string& path) const;
    // The app's view of the folders.
    StartupSources sources() const;

    // A new content under `name` (in place, when a file is there); its number.
    int write(Place place, const std::string& name, bool hidden = false);
    bool exists(Place place, const std::string& name) const;
    // The program the entry `id` runs ("a" or "u.service"); a missing one makes it a leftover.
    std::string program(const std::string& id) const;
    void setProgram(const std::string& id, bool present);
    bool linked(const std::string& unit) const;
    void setLinked(const std::string& unit, bool present);
    Snapshot snapshot() const;
    // The daemon holds a record of a pause of `unit` cut short before its rename, or of an Enable
    // cut short after its own: whether that pause's stop, or that Enable's start, took effect,
    // nobody can tell from the unit or the record.
    bool changeCutShortAroundItsStopOrStart(const std::string& unit) const;

    // One request to the daemon, served by the instance running (or one started for it). Throws
    // DaemonKilled when systemctl kills it; the next request then starts a fresh one.
    protocol::HelperReply serve(const std::string& from, const std::string& to,
                                const helper::PeerCredentials& caller);
    // Called with each file name a starting daemon changed as it finished the changes its
    // predecessor left cut short: someone else's move, to the app, made when it was not looking.
    std::function<void(const std::string& name)> finishedCutShort;
    // The daemon ends (killed, or restarted by a reinstall): nothing of it outlives it but files.
    void endDaemon() { daemon_.reset(); }

    // Waits, when need be, until the clock behind file change times has moved on since the
    // machine last created or renamed a file by hand: a change the app makes next is then later
    // than any of those, as it is when a person acts.
    void letTimePassSinceByHand();
    void changedByHand();

    Systemd& systemd() { return systemd_; }
    const Systemd& systemd() const { return systemd_; }

private:
    velmo::test::TempDir root_;
    Systemd systemd_;
    helper::ServiceConfig config_;
    helper::test::FakeServiceClock clock_;
    std::unique_ptr<helper::HelperService> daemon_;
    int nextSerial_ = 1;
    std::optional<std::int64_t> byHandAt_;
};

// The display name of an entry's every copy, so failures reported by name find their entry.
std::string displayNameOf(const std::string& id);
// The content's number in a file's text; 0 when it has none.
int serialIn(const std::string& text);

} // namespace velmo::startup::property
