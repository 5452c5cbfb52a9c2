#pragma once

#include "protocol/HelperReply.h"
#include "protocol/OlderCopies.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::protocol {

// The rules a move of a startup entry must pass before anything on disk is touched. The daemon
// applies them to every request; the app applies the same ones when it scans, so it never offers
// a change the daemon would refuse.

// A folder a move may touch and the kind of entry it holds.
struct StartupFolderRule {
    std::string path;      // absolute, no trailing slash
    std::string extension; // ".desktop" or ".service"
    bool systemdUnits = false;

    bool operator==(const StartupFolderRule&) const = default;
};

// kAllowedStartupFolders as rules.
std::vector<StartupFolderRule> allowedStartupFolderRules();

// A move that passed every check made on the paths alone.
struct MovePlan {
    // pausedCopyAside: a stale paused copy (NAME.velmo-disabled) taken along when the entry NAME
    // beside it is removed, to NAME.velmo-disabled.velmo-removed; pausedCopyBack is its undo.
    // Neither ever replaces anything.
    enum class Kind { addSuffix, removeSuffix, swapSuffix, pausedCopyAside, pausedCopyBack };
    Kind kind = Kind::addSuffix;
    const StartupFolderRule* folder = nullptr; // points into the list checkMove was given
    std::string fromName;                      // a plain file name inside the folder
    std::string toName;
    std::string entryName; // the name without any of our suffixes (a unit's name)
};

struct MoveCheck {
    std::optional<MovePlan> plan;
    HelperReply rejection; // when there is no plan
    std::string logLine;
};

// Letters, digits and "@._-" only, and not starting with "." or "-": a name no tool can take for
// an option and no shell or glob reads specially.
bool isPlainName(std::string_view name);

// Both paths inside one allowed folder (no subfolders), no "..", "//" or "/./", plain names,
// exactly one suffix added, removed or swapped (or a paused copy set aside as
// NAME.velmo-disabled.velmo-removed and back), and an entry of the folder's kind underneath. No
// caller may ask for any older-copy name, as either end: an older copy is kept only inside a move
// that needs its name, under the name the mover picks, and a copy kept so is no longer paused, so
// asking for one would drop the record of a paused unit and hide its file from every list.
MoveCheck checkMove(const std::string& from, const std::string& to,
                    const std::vector<StartupFolderRule>& folders);

// Every folder systemd reads system units from besides /etc/systemd/system, as
// `systemd-analyze unit-paths` lists them: the control and attached folders, runtime units and
// transient ones, what generators write (an /etc/init.d script's generated twin among them) and
// what packages install. A unit of the same name there (or the template of an instance) either
// overrides the administrator's file or is overridden by it, and moving the file aside would
// leave that other definition to start: such a unit is never paused or removed.
inline constexpr std::array<std::string_view, 12> kOtherUnitFolders{
    "/etc/systemd/system.control",  "/run/systemd/system.control",  "/run/systemd/transient",
    "/run/systemd/generator.early", "/etc/systemd/system.attached", "/run/systemd/system",
    "/run/systemd/system.attached", "/run/systemd/generator",       "/usr/local/lib/systemd/system",
    "/lib/systemd/system",          "/usr/lib/systemd/system",      "/run/systemd/generator.late"};

// Where SysV init scripts live. systemd's generator turns each script there into a unit of its
// name, but only while no unit of that name exists: an administrator's unit that replaces a
// script leaves no generated twin in any unit folder, yet once it is moved aside the next
// daemon-reload writes one, and the script starts with the computer again. Such a unit is never
// paused or removed.
inline constexpr std::string_view kInitScriptFolder = "/etc/init.d";

// The script names the generator turns into `unit`: "foo.service" comes from "foo" or "foo.sh";
// no other kind of unit comes from a script.
std::vector<std::string> initScriptsOf(std::string_view unit);

// The template an instance unit comes from: "a@b.service" -> "a@.service"; none otherwise.
std::optional<std::string> unitTemplateOf(std::string_view unit);

// `systemctl enable` leaves a link named after the unit in a folder with one of these endings
// beside the unit file; only units marked so start with the computer.
inline constexpr std::array<std::string_view, 2> kEnablementFolderSuffixes{".wants", ".requires"};
bool isEnablementFolderName(std::string_view name);

} // namespace velmo::protocol
