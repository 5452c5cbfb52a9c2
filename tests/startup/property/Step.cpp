/*
 * Builds Step values and turns them back into text. Each maker below fills a Step through `of`:
 * `name` holds a file, entry id, unit or verb; `other` holds a second file; `number` holds
 * milliseconds or a count; `flag` holds the hidden, after-effect or before-restart choice.
 * `describe` prints a step as the call that made it, using `callName` and `arguments`. LeaveOut
 * turns a comma-separated word list into flags and back. The last three functions sort steps by
 * who makes them and which entry they touch.
 */
#include "tests/startup/property/Step.h"

#include "tests/startup/property/LoginRule.h"

namespace velmo::startup::property {
namespace {

using Act = Step::Act;

// The defaults let makers such as killNext or undo pass only the act, leaving place as user and
// the other fields empty.
Step of(Act act, Place place = Place::user, std::string name = {}, std::string other = {},
        int number = 0, bool flag = false) {
    return Step{act, place, std::move(name), std::move(other), number, flag};
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

std::string boolText(bool b) {
    return b ? "true" : "false";
}

// `names` is indexed by the Act's underlying value, so its order must match the enumerators in
// Step.h one for one; an Act added without its name here reads past the array or prints another
// call's name.
const char* callName(Act act) {
    static const char* const names[] = {"put",          "edit",        "hardLink",
                                        "copyByHand",   "moveByHand",  "programGone",
                                        "programBack",  "adminStart",  "adminStop",
                                        "adminDisable", "adminEnable", "member",
                                        "killNext",     "killAt",      "loseReply",
                                        "delayReply",   "failVerb",    "disable",
                                        "enable",       "removeRow",   "removeLeftovers",
                                        "undo",         "rescan",      "restartApp",
                                        "wait",         "settle"};
    return names[static_cast<int>(act)];
}

// Prints only the fields each act's maker takes, in that maker's order, so the printed call can be
// pasted back. A false `put` flag is left out, matching its default. Makers that fix the place
// themselves, such as killAt or adminStart, print no place. Acts with no arguments fall to the
// default and print nothing.
std::string arguments(const Step& s) {
    switch (s.act) {
    case Act::put:
        return placeName(s.place) + ", " + quoted(s.name) + (s.flag ? ", true" : "");
    case Act::edit:
        return placeName(s.place) + ", " + quoted(s.name);
    case Act::hardLink:
    case Act::copyByHand:
    case Act::moveByHand:
    case Act::member:
        return placeName(s.place) + ", " + quoted(s.name) + ", " + quoted(s.other);
    case Act::killAt:
        return quoted(s.name) + ", " + boolText(s.flag);
    case Act::delayReply:
        return std::to_string(s.number) + ", " + boolText(s.flag);
    case Act::failVerb:
        return quoted(s.name) + ", " + std::to_string(s.number);
    case Act::wait:
        return std::to_string(s.number);
    case Act::programGone:
    case Act::programBack:
    case Act::adminStart:
    case Act::adminStop:
    case Act::adminDisable:
    case Act::adminEnable:
    case Act::disable:
    case Act::enable:
    case Act::removeRow:
        return quoted(s.name);
    default:
        return {};
    }
}

} // namespace

Step put(Place place, std::string name, bool hidden) {
    return of(Act::put, place, std::move(name), {}, 0, hidden);
}
Step edit(Place place, std::string name) {
    return of(Act::edit, place, std::move(name));
}
Step hardLink(Place place, std::string from, std::string to) {
    return of(Act::hardLink, place, std::move(from), std::move(to));
}
Step copyByHand(Place place, std::string from, std::string to) {
    return of(Act::copyByHand, place, std::move(from), std::move(to));
}
Step moveByHand(Place place, std::string from, std::string to) {
    return of(Act::moveByHand, place, std::move(from), std::move(to));
}
Step programGone(std::string id) {
    return of(Act::programGone, Place::user, std::move(id));
}
Step programBack(std::string id) {
    return of(Act::programBack, Place::user, std::move(id));
}
Step adminStart(std::string unit) {
    return of(Act::adminStart, Place::units, std::move(unit));
}
Step adminStop(std::string unit) {
    return of(Act::adminStop, Place::units, std::move(unit));
}
Step adminDisable(std::string unit) {
    return of(Act::adminDisable, Place::units, std::move(unit));
}
Step adminEnable(std::string unit) {
    return of(Act::adminEnable, Place::units, std::move(unit));
}
Step member(Place place, std::string from, std::string to) {
    return of(Act::member, place, std::move(from), std::move(to));
}
Step killNext() {
    return of(Act::killNext);
}
Step loseReply() {
    return of(Act::loseReply);
}
Step delayReply(int ms, bool beforeRestart) {
    return of(Act::delayReply, Place::user, {}, {}, ms, beforeRestart);
}
Step killAt(std::string verb, bool afterEffect) {
    return of(Act::killAt, Place::units, std::move(verb), {}, 0, afterEffect);
}
Step failVerb(std::string verb, int times) {
    return of(Act::failVerb, Place::units, std::move(verb), {}, times);
}
Step disable(std::string id) {
    return of(Act::disable, Place::user, std::move(id));
}
Step enable(std::string id) {
    return of(Act::enable, Place::user, std::move(id));
}
Step removeRow(std::string id) {
    return of(Act::removeRow, Place::user, std::move(id));
}
Step removeLeftovers() {
    return of(Act::removeLeftovers);
}
Step undo() {
    return of(Act::undo);
}
Step rescan() {
    return of(Act::rescan);
}
Step restartApp() {
    return of(Act::restartApp);
}
Step wait(int ms) {
    return of(Act::wait, Place::user, {}, {}, ms);
}
Step settle() {
    return of(Act::settle);
}

LeaveOut LeaveOut::parse(const std::string& list) {
    // Wrapping both the list and the word in commas matches whole words only: "stale" is found in
    // "overlap,stale", but "over" is not. An empty list or unknown words leave every flag false.
    const auto has = [&list](const std::string& word) {
        return ("," + list + ",").find("," + word + ",") != std::string::npos;
    };
    // The braced initialiser follows LeaveOut's field order, so these words must stay in the order
    // of the fields.
    return {has("overlap"), has("stale"),  has("hard-link"), has("old-copy"),
            has("member"),  has("faults"), has("outside")};
}

std::string LeaveOut::describe() const {
    std::string out;
    // This uses the same words as parse, so the output parses back to an equal LeaveOut; stale and
    // faults set gives "stale,faults".
    const std::pair<bool, const char*> words[] = {
        {overlap, "overlap"}, {stale, "stale"},   {hardLink, "hard-link"}, {oldCopy, "old-copy"},
        {member, "member"},   {faults, "faults"}, {outside, "outside"}};
    for (const auto& [left, word] : words) {
        if (left) {
            out += (out.empty() ? "" : ",") + std::string(word);
        }
    }
    return out;
}

std::string describe(const Step& step) {
    return std::string(callName(step.act)) + "(" + arguments(step) + ")";
}

std::string describe(const Steps& steps) {
    std::string out;
    for (const auto& step : steps) {
        // Each step gets a four-space indent and a trailing comma, ready to paste into a brace
        // list of Steps.
        out += "    " + describe(step) + ",\n";
    }
    return out;
}

bool isOutside(const Step& step) {
    // This relies on the enum order: every act up to and including member counts as outside, so
    // reordering Act changes the answer.
    return step.act <= Act::member;
}

// restartApp counts because quitting ends the changes on their way; rescan, wait and settle ask
// for nothing.
bool asksForChange(const Step& step) {
    switch (step.act) {
    case Act::disable:
    case Act::enable:
    case Act::removeRow:
    case Act::removeLeftovers:
    case Act::undo:
    case Act::restartApp:
        return true;
    default:
        return false;
    }
}

// File acts map their first file through idOfFile, and a link, copy or move goes by its source,
// not `other`. Program, admin and user acts already carry the id or unit in `name`. Fault and
// timing acts give an empty string.
std::string entryOf(const Step& step) {
    switch (step.act) {
    case Act::put:
    case Act::edit:
    case Act::hardLink:
    case Act::copyByHand:
    case Act::moveByHand:
    case Act::member:
        return idOfFile(step.name);
    case Act::programGone:
    case Act::programBack:
    case Act::adminStart:
    case Act::adminStop:
    case Act::adminDisable:
    case Act::adminEnable:
    case Act::disable:
    case Act::enable:
    case Act::removeRow:
        return step.name;
    default:
        return {};
    }
}

} // namespace velmo::startup::property
