#pragma once

#include "tests/startup/property/Machine.h"

#include <string>
#include <vector>

namespace velmo::startup::property {

// One thing a user, the machine, the administrator, another member or the daemon does. Steps
// name files and entries, never rows or moments, so a sequence replays alike, and still runs when
// shrinking has taken steps out of it (a step whose file or row is not there does nothing).
struct Step {
    enum class Act {
        // The machine's own tools, a package, the user by hand.
        put,
        edit,
        hardLink,
        copyByHand,
        moveByHand,
        programGone,
        programBack,
        // The administrator, with systemctl.
        adminStart,
        adminStop,
        adminDisable,
        adminEnable,
        // Another member of the group, asking the daemon directly.
        member,
        // What becomes of the daemon and its requests.
        killNext,
        killAt,
        loseReply,
        delayReply,
        failVerb,
        // The user, on the startup screen.
        disable,
        enable,
        removeRow,
        removeLeftovers,
        undo,
        rescan,
        restartApp,
        wait,
        settle,
    };
    Act act = Act::settle;
    Place place = Place::user;
    std::string name;  // a file, an entry's id, a unit or a systemctl verb
    std::string other; // the second file of a link, copy or move
    int number = 0;    // milliseconds, or how many times
    bool flag = false; // hidden; after its effect; made before the restart

    bool operator==(const Step&) const = default;
};
using Steps = std::vector<Step>;

// A new content under `name` (written in place over a file there), `hidden` by its own keys.
Step put(Place place, std::string name, bool hidden = false);
// A package update: new content in place.
Step edit(Place place, std::string name);
// `ln from to`, `cp from to`, `mv from to`, never over a file there.
Step hardLink(Place place, std::string from, std::string to);
Step copyByHand(Place place, std::string from, std::string to);
Step moveByHand(Place place, std::string from, std::string to);
Step programGone(std::string id);
Step programBack(std::string id);
Step adminStart(std::string unit);
Step adminStop(std::string unit);
// `systemctl disable --now`: the link goes and the unit stops.
Step adminDisable(std::string unit);
Step adminEnable(std::string unit);
Step member(Place place, std::string from, std::string to);
// The next request the app sends: the daemon dies before doing anything; its answer is lost
// after the move; its answer comes too late, the move made `ms` later (or before a forced
// reinstall's restart, `beforeRestart`, else dropped by it).
Step killNext();
Step loseReply();
Step delayReply(int ms, bool beforeRestart);
// The daemon is killed at the next systemctl `verb`, before it takes effect or after.
Step killAt(std::string verb, bool afterEffect);
// The next `times` calls of systemctl `verb` fail.
Step failVerb(std::string verb, int times);
Step disable(std::string id);
Step enable(std::string id);
Step removeRow(std::string id);
Step removeLeftovers();
Step undo();
Step rescan();
Step restartApp();
Step wait(int ms);
Step settle();

// Ingredients a run may leave out, to see past faults already known. The sequence itself keeps
// the first two, so a shortened sequence keeps them too.
struct LeaveOut {
    bool overlap = false;  // the user acts only once the app has nothing on its way
    bool stale = false;    // every outside change is followed by a rescan that ends
    bool hardLink = false; // no second names of one file
    bool oldCopy = false;  // no member asks for a move to the older copy
    bool member = false;   // no other member asks the daemon
    bool faults = false;   // the daemon and systemctl never fail
    bool outside = false;  // nobody but the user changes files, programs or units once set up
    bool operator==(const LeaveOut&) const = default;

    // From "overlap,stale,hard-link,old-copy,member,faults,outside" (any of them).
    static LeaveOut parse(const std::string& list);
    std::string describe() const;
};

// The call that builds the step, so a failing sequence printed can be pasted as a case.
std::string describe(const Step& step);
std::string describe(const Steps& steps);

// Done by someone other than the user on the screen, to the files or the units.
bool isOutside(const Step& step);
// The user asks for a change (or quits the app, which ends those on their way).
bool asksForChange(const Step& step);
// The entry the step touches, when it touches one.
std::string entryOf(const Step& step);

} // namespace velmo::startup::property
