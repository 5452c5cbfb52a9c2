/*
 * Builds random step sequences from one seeded mt19937_64. setup lays out files, programs and unit
 * states for two desktop entries and two units. next then draws weighted steps, many chosen from
 * what the Sequence shows now: its rows, its snapshot, whether a toast shows. explore runs setup
 * and generated steps through a Sequence until the first violation or finish. shrink removes
 * chunks of steps while replay still gives a violation of the same shape. Every choice draws from
 * rng_ in a fixed order, so reordering any chance or below call changes what each seed yields.
 */
#include "tests/startup/property/Generator.h"

#include "protocol/OlderCopies.h"

namespace velmo::startup::property {
namespace {

// Suffixes joined to an enabled name; the paused-and-removed name stacks both, paused first.
const std::string kPaused = ".velmo-disabled";
const std::string kRemoved = ".velmo-removed";

// The first older copy's name, and one past it: each a name the daemon alone may give a copy.
std::vector<std::string> oldCopyNamesOf(const std::string& name) {
    return {protocol::oldCopyNameOf(name), protocol::oldCopyNameOf(name, 2)};
}

// Appends in order, so the moves listed first keep their place and the older copy names come last.
std::vector<std::string> operator+(std::vector<std::string> names,
                                   const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

// The names one entry's files go by in a folder.
std::vector<std::string> namesOf(const std::string& id) {
    const std::string base = enabledName(id);
    // For id "a": a.desktop, then a.desktop with kPaused, with kRemoved, and with both appended.
    return {base, base + kPaused, base + kRemoved, base + kPaused + kRemoved};
}

// The moves the daemon's rules know from `name`, and one they must refuse (to the older copy).
std::vector<std::string> movesFrom(const std::string& id, const std::string& name) {
    const std::string base = enabledName(id);
    if (name == base) {
        return {base + kPaused, base + kRemoved};
    }
    if (name == base + kPaused) {
        return std::vector<std::string>{base, base + kRemoved, base + kPaused + kRemoved} +
               oldCopyNamesOf(base);
    }
    if (name == base + kRemoved) {
        return std::vector<std::string>{base, base + kPaused} + oldCopyNamesOf(base);
    }
    // Any other name, such as the paused-and-removed copy or an older copy, only goes to the
    // paused name.
    return {base + kPaused};
}

} // namespace

Generator::Generator(std::uint64_t seed, LeaveOut leaveOut) : rng_(seed), leaveOut_(leaveOut) {}

// n must be positive: zero would divide by zero.
int Generator::below(int n) {
    return static_cast<int>(rng_() % static_cast<std::uint64_t>(n));
}

bool Generator::chance(double p) {
    // Draws a double in [0, 1), so chance(0) is never true and chance(1) always is.
    return std::uniform_real_distribution<double>(0, 1)(rng_) < p;
}

Steps Generator::setup() {
    Steps steps;
    // Desktop entries are drawn before units; the draw order fixes what a seed yields.
    for (const std::string id : {"a", "b"}) {
        setupDesktop(steps, id);
    }
    for (const std::string id : {"u.service", "w.service"}) {
        setupUnit(steps, id);
    }
    steps.push_back(rescan());
    steps.push_back(settle());
    // Length of the random part: 8 to 40 steps, since below(33) gives 0 to 32.
    left_ = 8 + below(33);
    return steps;
}

void Generator::setupDesktop(Steps& steps, const std::string& id) {
    const auto names = namesOf(id);
    // Odds of each name from namesOf (enabled, paused, removed, paused-and-removed), index by
    // index, in the user's folder and in the system's.
    const double user[] = {0.3, 0.25, 0.1, 0.1};
    const double xdg[] = {0.55, 0.3, 0.1, 0.15};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (chance(user[i])) {
            // The extra chance(0.15) is drawn only for the enabled name, since && stops at i == 0
            // being false.
            steps.push_back(put(Place::user, names[i], i == 0 && chance(0.15)));
        }
        if (chance(xdg[i])) {
            steps.push_back(put(Place::xdg, names[i]));
        }
    }
    // Older copies kept before, the first of them deleted since or not.
    for (const auto& old : oldCopyNamesOf(enabledName(id))) {
        if (chance(0.05)) {
            steps.push_back(put(Place::xdg, old));
        }
    }
    if (chance(0.5)) {
        steps.push_back(programBack(id));
    }
}

void Generator::setupUnit(Steps& steps, const std::string& id) {
    // inPlace puts the unit under its own name; otherwise, with odds 0.6, only a paused copy is
    // put. Either may then be enabled.
    const bool inPlace = chance(0.75);
    if (inPlace || chance(0.6)) {
        steps.push_back(put(Place::units, inPlace ? id : id + kPaused));
        if (chance(0.85)) {
            steps.push_back(adminEnable(id));
        }
    }
    // Only a unit in place is started.
    if (inPlace && chance(0.6)) {
        steps.push_back(adminStart(id));
        // Paused by an earlier run of the app while it ran.
        if (chance(0.25)) {
            steps.push_back(member(Place::units, id, id + kPaused));
        }
    }
    if (inPlace && chance(0.2)) {
        // A paused copy beside the one in place.
        steps.push_back(put(Place::units, id + kPaused));
    }
    for (const auto& name :
         std::vector<std::string>{id + kRemoved, id + kPaused + kRemoved} + oldCopyNamesOf(id)) {
        if (chance(0.08)) {
            steps.push_back(put(Place::units, name));
        }
    }
    if (chance(0.5)) {
        steps.push_back(programBack(id));
    }
}

std::optional<Step> Generator::next(const Sequence& sequence) {
    // Post-decrement: a left_ of 8 gives eight steps, then none on every later call.
    if (left_-- <= 0) {
        return std::nullopt;
    }
    // The bands split 100: 36 user steps, 8 undo or wait, 14 wait, 8 settle, 6 rescan, 10 fault.
    // File, program, admin and member steps take smaller bands. An r of 96 gives a member step, or
    // a restart or leftover removal when members are left out.
    const int r = below(100);
    if (r < 36) {
        return userStep(sequence);
    }
    if (r < 44) {
        return sequence.toastShows() ? undo() : wait(100);
    }
    if (r < 58) {
        return wait(pick(std::vector<int>{5, 20, 100, 300, 1000, 4100, 6500}));
    }
    if (r < 66) {
        return settle();
    }
    if (r < 72) {
        return rescan();
    }
    if (r < 82) {
        // With faults left out, a short wait fills the slot, so the step still counts toward
        // left_.
        return leaveOut_.faults ? wait(20) : faultStep();
    }
    // With outside actions left out, file, program and admin steps all become rescans; member
    // steps and restarts, at 95 and above, still come.
    if (r < 95 && leaveOut_.outside) {
        return rescan();
    }
    if (r < 90) {
        return fileStep(sequence);
    }
    if (r < 92) {
        const auto& id = pick(entryIds());
        return chance(0.5) ? programGone(id) : programBack(id);
    }
    if (r < 95) {
        return adminStep();
    }
    if (r < 99 && !leaveOut_.member) {
        return memberStep(sequence);
    }
    return chance(0.5) ? restartApp() : removeLeftovers();
}

Step Generator::userStep(const Sequence& sequence) {
    std::vector<Step> offered;
    for (const auto& row : sequence.rows()) {
        // Rows with no plist URL or switched off by their own keys offer nothing; each other row
        // offers one action by its state, leftover first.
        if (!row.plistURL || row.switchedOffByKeys) {
            continue;
        }
        offered.push_back(row.isLeftover  ? removeRow(row.id)
                          : row.isEnabled ? disable(row.id)
                                          : enable(row.id));
    }
    // A rescan when no row can be acted on.
    return offered.empty() ? rescan() : pick(offered);
}

Step Generator::faultStep() {
    const std::vector<std::string> verbs{"stop", "daemon-reload", "start", "is-active"};
    // Five kinds at equal odds; the verb list feeds the kill and fail kinds.
    switch (below(5)) {
    case 0:
        return killNext();
    case 1:
        return loseReply();
    case 2:
        // Delays of 100 ms to 9 s; 5000 and 9000 exceed the client's 4 s timeout.
        return delayReply(pick(std::vector<int>{100, 1500, 5000, 9000}), chance(0.5));
    case 3:
        return killAt(pick(verbs), chance(0.5));
    default:
        // The verb fails once or twice.
        return failVerb(pick(verbs), 1 + below(2));
    }
}

Step Generator::fileStep(const Sequence& sequence) {
    const Snapshot now = sequence.snapshot();
    std::vector<std::pair<Place, std::string>> files;
    for (const auto& [file, facts] : now.files) {
        // Only files that belong to one of the entries.
        if (!idOfFile(file.second).empty()) {
            files.push_back(file);
        }
    }
    // Also taken one time in five when files exist, so new files keep appearing.
    if (files.empty() || chance(0.2)) {
        // A package installs an entry under its own name; the user may also write a paused one.
        const auto& id = pick(entryIds());
        const Place place = pick(placesOf(id));
        return put(place, place == Place::user && chance(0.3) ? pausedName(id) : enabledName(id),
                   place == Place::user && chance(0.1));
    }
    const auto [place, name] = pick(files);
    const std::string id = idOfFile(name);
    std::vector<std::string> others;
    for (const auto& other : namesOf(id)) {
        if (other != name) {
            others.push_back(other);
        }
    }
    // A package updates an entry under its own name or paused; a removed or older copy is not
    // its to touch.
    const bool inUse = name == enabledName(id) || name == pausedName(id);
    switch (below(4)) {
    case 0:
        // A removed or older copy is moved to another of the entry's names instead of edited.
        return inUse ? edit(place, name) : moveByHand(place, name, pick(others));
    case 1:
        if (!leaveOut_.hardLink) {
            return hardLink(place, name, pick(others));
        }
        // With hard links left out, a copy takes their place.
        return copyByHand(place, name, pick(others));
    case 2:
        // An administrator puts a unit back under its own name; a user moves their own files.
        return moveByHand(place, name, isUnit(id) ? enabledName(id) : pick(others));
    default:
        return copyByHand(place, name, pick(others));
    }
}

Step Generator::memberStep(const Sequence& sequence) {
    const Snapshot now = sequence.snapshot();
    std::vector<std::pair<Place, std::string>> files;
    for (const auto& [file, facts] : now.files) {
        // A member acts only in the shared folders, never the user's own, and never starts from an
        // older copy.
        if (file.first != Place::user && !idOfFile(file.second).empty() &&
            !protocol::isOldCopyName(file.second)) {
            files.push_back(file);
        }
    }
    if (files.empty()) {
        const auto& id = pick(entryIds());
        const Place place = isUnit(id) ? Place::units : Place::xdg;
        // With nothing to move, the member asks to move the paused name to the enabled one,
        // whether or not a paused file is there.
        return member(place, pausedName(id), enabledName(id));
    }
    const auto [place, name] = pick(files);
    auto moves = movesFrom(idOfFile(name), name);
    if (leaveOut_.oldCopy) {
        // With older copies left out, the refused moves to older copy names are dropped.
        std::erase_if(moves, [](const std::string& to) { return protocol::isOldCopyName(to); });
    }
    return member(place, name, pick(moves));
}

Step Generator::adminStep() {
    const std::string unit = chance(0.5) ? "u.service" : "w.service";
    switch (below(4)) {
    case 0:
        return adminStart(unit);
    case 1:
        return adminStop(unit);
    case 2:
        return adminDisable(unit);
    default:
        return adminEnable(unit);
    }
}

std::optional<Finding> explore(std::uint64_t seed, const LeaveOut& leaveOut) {
    Generator generator(seed, leaveOut);
    Sequence sequence(leaveOut);
    Steps steps = generator.setup();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (auto v = sequence.apply(steps[i])) {
            // Steps are cut to those applied, so the finding replays exactly up to the violation.
            steps.resize(i + 1);
            return Finding{seed, leaveOut, steps, *v, sequence.story()};
        }
    }
    while (auto step = generator.next(sequence)) {
        steps.push_back(*step);
        // Each generated step is chosen from the state the previous one left.
        if (auto v = sequence.apply(*step)) {
            return Finding{seed, leaveOut, steps, *v, sequence.story()};
        }
    }
    // finish runs the closing checks once no step is left.
    if (auto v = sequence.finish()) {
        return Finding{seed, leaveOut, steps, *v, sequence.story()};
    }
    return std::nullopt;
}

std::string shapeOf(const Violation& v) {
    std::string shape = v.rule + ": ";
    // Digits are stripped, so "content 3" and "content 7" both become "content ", and findings
    // that differ only in numbers share a shape.
    for (const char c : v.detail) {
        if (c < '0' || c > '9') {
            shape += c;
        }
    }
    return shape;
}

Steps shrink(Steps steps, const Violation& found, const LeaveOut& leaveOut) {
    const std::string shape = shapeOf(found);
    const auto breaks = [&](const Steps& candidate) {
        // replay runs the candidate from scratch; it counts only if it breaks a rule of the same
        // shape.
        const auto v = replay(candidate, leaveOut);
        return v && shapeOf(*v) == shape;
    };
    // Chunks taken out while the rule still breaks, halving the chunk when none can go.
    for (std::size_t chunk = std::max<std::size_t>(1, steps.size() / 2); chunk >= 1;) {
        bool took = false;
        for (std::size_t at = 0; at < steps.size();) {
            Steps candidate = steps;
            // Nothing advances after a removal: the next chunk slides into place at the same
            // index.
            candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(at),
                            candidate.begin() +
                                static_cast<std::ptrdiff_t>(std::min(at + chunk, steps.size())));
            if (breaks(candidate)) {
                steps = std::move(candidate);
                took = true;
            } else {
                at += chunk;
            }
        }
        // An unsigned chunk never drops below 1, so this break is the only way out of the loop.
        if (chunk == 1 && !took) {
            break;
        }
        chunk = took ? chunk : std::max<std::size_t>(1, chunk / 2);
    }
    return steps;
}

} // namespace velmo::startup::property
