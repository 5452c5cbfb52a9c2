// The sequence's machine and time: the steps of everyone but the user on the screen, and the
// virtual clock that runs the app and the daemon's late requests.

#include "tests/startup/property/Sequence.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace velmo::startup::property {
namespace {

using namespace std::chrono_literals;
using Act = Step::Act;

// Background work, answers and timers all fall on this grid of virtual time.
constexpr runtime::Duration kSlice = 10ms;

bool belongsTo(const std::string& id, Place place) {
    const auto places = placesOf(id);
    return std::find(places.begin(), places.end(), place) != places.end();
}

} // namespace

Sequence::Sequence(LeaveOut leaveOut)
    : leaveOut_(leaveOut), worker_({machine_.folder(Place::xdg), machine_.folder(Place::units)}) {
    // A move the daemon makes after the app stopped waiting for it is, to the app, someone
    // else's: no row can show it before a rescan, and what the user asked meanwhile met it.
    client_.madeAfterTimeOut = [this](const std::string& from) {
        changed();
        lastOutside_["*"] = step_;
        stale_ = true;
        if (const auto file = machine_.locate(from)) {
            taint(idOfFile(file->second));
        }
    };
    // Changes the daemon finishes for whoever asked them before it died (another member, or an
    // app that quit) land whenever the next daemon starts: outside any change of the user's.
    machine_.finishedCutShort = [this](const std::string& name) {
        changed();
        lastOutside_["*"] = step_;
        stale_ = true;
        if (const auto id = idOfFile(name); !id.empty()) {
            taint(id);
        }
    };
    startApp();
}

Sequence::~Sequence() {
    // The app goes first, as when it quits; then what it left running ends, before the client and
    // the scheduler its coroutines wait on go.
    app_.reset();
    worker_.drop();
    client_.calm();
    advance(30s);
}

void Sequence::startApp() {
    ++appRuns_;
    AppUnderTest::Events events;
    events.failed = [this](const AppUnderTest::Failure& f) { failures_.push_back({f, step_}); };
    events.committing = [this](const AppUnderTest::UndoAction& action) {
        for (const int serial : releasable_[undoKey(action.serial)]) {
            mustExist_.erase(serial);
        }
    };
    app_ = std::make_unique<AppUnderTest>(sched_, worker_, machine_.sources(), fakes_, client_,
                                          std::move(events));
}

void Sequence::restartApp() {
    // Whatever was on its way is never answered to the user.
    for (auto& p : inFlight_) {
        p.cut = true;
    }
    changed();
    app_.reset();
    worker_.drop();
    // The connection closes: what the daemon was making it finishes, what was still on its way
    // never arrives.
    client_.disconnect();
    startApp();
    app_->service().startScan();
}

Snapshot Sequence::snapshot() const {
    if (!snapshot_) {
        snapshot_ = machine_.snapshot();
    }
    return *snapshot_;
}

const std::vector<StartupItem>& Sequence::rows() const {
    return app_->service().items.get();
}

bool Sequence::toastShows() const {
    return app_->toast().has_value();
}

std::optional<Violation> Sequence::apply(const Step& step) {
    if (leaveOut_.overlap && asksForChange(step) && !idle()) {
        // What is on its way ends, and is judged, before the user asks for more.
        settleAll();
        if (auto v = checkAlways()) {
            return v;
        }
        if (auto v = resolve()) {
            return v;
        }
    }
    if (asksForChange(step)) {
        machine_.letTimePassSinceByHand();
    }
    changed();
    ++step_;
    if (isOutside(step) || asksForChange(step)) {
        // Someone else acts while a change is on its way: what it met is no longer its own.
        for (auto& p : inFlight_) {
            p.isolated = false;
        }
    }
    if (step.act == Act::member) {
        if (auto v = applyMember(step)) {
            return v;
        }
        if (leaveOut_.stale) {
            rescanToTheEnd();
        }
    } else if (isOutside(step)) {
        applyOutside(step);
        if (leaveOut_.stale) {
            rescanToTheEnd();
        }
    } else if (step.act >= Act::killNext && step.act <= Act::failVerb) {
        applyFault(step);
    } else {
        applyUser(step);
    }
    changed();
    pump();
    if (auto v = checkAlways()) {
        return v;
    }
    return idle() ? resolve() : std::nullopt;
}

void Sequence::applyOutside(const Step& step) {
    const std::string id = entryOf(step);
    if (id.empty()) {
        return;
    }
    lastOutside_["*"] = step_;
    stale_ = true;
    if (step.act == Act::programGone || step.act == Act::programBack) {
        machine_.setProgram(id, step.act == Act::programBack);
        changed();
        return;
    }
    if (step.act >= Act::adminStart && step.act <= Act::adminEnable) {
        applyAdmin(step);
    } else if (belongsTo(id, step.place) && (step.other.empty() || idOfFile(step.other) == id)) {
        applyFile(step);
        machine_.changedByHand();
    } else {
        return;
    }
    changed();
    taint(id);
    // The machine may do away with a content: only what it left must stay.
    const auto present = snapshot().serials();
    std::erase_if(mustExist_, [&](int serial) { return !present.contains(serial); });
}

void Sequence::applyFile(const Step& step) {
    // An administrator puts a unit's file back under its own name and no elsewhere: one moved
    // aside by hand while it runs, or copied beside its paused self, is not what this checks.
    if (isUnit(idOfFile(step.name)) &&
        (step.act == Act::copyByHand ||
         (step.act == Act::moveByHand && step.other != enabledName(idOfFile(step.name))))) {
        return;
    }
    const Snapshot before = snapshot();
    const auto from = before.at(step.place, step.name);
    const bool toFree = step.other.empty() || !machine_.exists(step.place, step.other);
    const std::string fromPath = machine_.path(step.place, step.name);
    const std::string toPath = machine_.path(step.place, step.other);
    switch (step.act) {
    case Act::put:
    case Act::edit: {
        if (step.act == Act::edit && !from) {
            return;
        }
        const bool hidden = step.act == Act::put ? step.flag : from->hidden;
        const int serial = machine_.write(step.place, step.name, hidden);
        // A new content of a unit's file is the same unit, running or stopped as it was.
        ran_[serial] = from && ran_[from->serial];
        if (from && stoppedByAdmin_.contains(from->serial)) {
            stoppedByAdmin_.insert(serial);
        }
        // Written in place, it reads the same through every name linked to it by hand.
        if (from && uncertain_.contains(from->serial)) {
            uncertain_.insert(serial);
        }
        mustExist_.insert(serial);
        return;
    }
    case Act::hardLink:
        if (from && toFree && ::link(fromPath.c_str(), toPath.c_str()) == 0) {
            uncertain_.insert(from->serial);
            putBackByHand(step, from->serial);
        }
        return;
    case Act::copyByHand:
        if (from && toFree) {
            std::filesystem::copy_file(fromPath, toPath);
        }
        return;
    case Act::moveByHand:
        if (from && toFree && ::rename(fromPath.c_str(), toPath.c_str()) == 0) {
            putBackByHand(step, from->serial);
        }
        return;
    default:
        return;
    }
}

// A unit's file under its own name again by the administrator's hand (moved or linked there): the
// unit stays stopped, as the administrator left it.
void Sequence::putBackByHand(const Step& step, int serial) {
    const std::string id = idOfFile(step.name);
    if (isUnit(id) && step.other == enabledName(id)) {
        ran_[serial] = false;
        stoppedByAdmin_.insert(serial);
    }
}

void Sequence::applyAdmin(const Step& step) {
    const std::string& unit = step.name;
    const auto file = snapshot().at(Place::units, unit);
    auto& systemd = machine_.systemd();
    if (file && std::any_of(inFlight_.begin(), inFlight_.end(),
                            [&](const Pressed& p) { return p.id == unit; })) {
        uncertain_.insert(file->serial);
    }
    // What an administrator's disable means for a unit set aside by a pause is not settled here:
    // only units in place are stopped or disabled.
    if (!file && (step.act == Act::adminStop || step.act == Act::adminDisable)) {
        return;
    }
    switch (step.act) {
    case Act::adminStart:
        if (file) {
            systemd.setRunning(unit, true);
            ran_[file->serial] = true;
            stoppedByAdmin_.erase(file->serial);
        }
        return;
    case Act::adminStop:
    case Act::adminDisable:
        if (step.act == Act::adminDisable) {
            machine_.setLinked(unit, false);
        } else if (!systemd.running(unit)) {
            // A stop of a unit that is not running changes nothing and leaves no trace anyone
            // could read: not a word a change on its way could obey.
            return;
        } else if (machine_.changeCutShortAroundItsStopOrStart(unit)) {
            // Nor can the daemon tell this stop from the stop of a pause cut short, or from an
            // Enable cut short before its start, whose record says the unit ran: the change that
            // finishes it starts the unit again.
            systemd.setRunning(unit, false);
            return;
        }
        systemd.setRunning(unit, false);
        if (file) {
            ran_[file->serial] = false;
            stoppedByAdmin_.insert(file->serial);
        }
        return;
    case Act::adminEnable:
        machine_.setLinked(unit, true);
        return;
    default:
        return;
    }
}

void Sequence::applyFault(const Step& step) {
    switch (step.act) {
    case Act::killNext:
        client_.plan({RequestFault::Kind::killedFirst, {}, false});
        return;
    case Act::loseReply:
        client_.plan({RequestFault::Kind::replyLost, {}, false});
        return;
    case Act::delayReply:
        client_.plan({RequestFault::Kind::late, std::chrono::milliseconds(step.number), step.flag});
        return;
    case Act::killAt:
        machine_.systemd().killAt(step.name, step.flag);
        return;
    case Act::failVerb:
        machine_.systemd().fail(step.name, step.number);
        return;
    default:
        return;
    }
}

void Sequence::taint(const std::string& id) {
    lastOutside_[id] = step_;
    // A removal on its way may take what was put under the entry's names meanwhile.
    const Snapshot now = snapshot();
    for (auto& p : inFlight_) {
        if (p.act != Act::removeRow || p.id != id) {
            continue;
        }
        for (const Place place : placesOf(id)) {
            for (const auto& name : {enabledName(id), pausedName(id)}) {
                if (const auto file = now.at(place, name)) {
                    p.shown.insert(file->serial);
                    releasable_[p.undoSerial].insert(file->serial);
                }
            }
        }
    }
}

void Sequence::rescanToTheEnd() {
    settleAll();
    app_->service().startScan();
    settleAll();
    stale_ = false;
}

void Sequence::pump() {
    changed();
    for (;;) {
        sched_.runPending();
        client_.runDue();
        if (app_) {
            app_->tick();
        }
        sched_.runPending();
        if (worker_.pendingCount() == 0) {
            changed();
            return;
        }
        worker_.drain();
    }
}

void Sequence::advance(runtime::Duration total) {
    while (total > runtime::Duration::zero()) {
        const auto slice = std::min(total, kSlice);
        sched_.advance(slice);
        pump();
        total -= slice;
    }
}

void Sequence::settleAll() {
    // Longer than any choreography: a reply's time-out, a reinstall and a retry, twice.
    for (int i = 0; i < 6000 && !idle(); ++i) {
        advance(kSlice);
    }
}

bool Sequence::idle() const {
    return sched_.pendingCount() == 0 && worker_.pendingCount() == 0;
}

std::optional<Violation> replay(const Steps& steps, const LeaveOut& leaveOut, std::ostream* trace) {
    Sequence sequence(leaveOut);
    for (const auto& step : steps) {
        auto v = sequence.apply(step);
        if (trace) {
            *trace << describe(step) << "\n" << sequence.state();
        }
        if (v) {
            return v;
        }
    }
    auto v = sequence.finish();
    if (trace) {
        *trace << "(finish)\n" << sequence.state() << sequence.story();
    }
    return v;
}

} // namespace velmo::startup::property
