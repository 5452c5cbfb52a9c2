/*
 * Scans for startup items and publishes them through observable fields bound to the scheduler.
 * startScan numbers each scan and starts runScan, which decodes the background-task store and
 * reads the process table on the worker. It then gathers running apps and their figures, builds
 * and sorts the items, and hands them to applyScan. A scan publishes only while it is the newest
 * one and not older than the mark supersedeScans sets. The published list is also filtered for
 * leftovers and enabled updaters, and launchctl is run on request.
 */
#include "startup/StartupItemService.h"

#include "monitor/SampleTime.h"
#include "protocol/Utf8.h"
#include "startup/AppResolver.h"
#include "startup/BookmarkResolver.h"
#include "startup/FolderScan.h"
#include "startup/RawCandidate.h"
#include "startup/WorkerCall.h"

#include <QString>
#include <algorithm>

namespace velmo::startup {
namespace {

// Only candidates with a unit name contribute, in candidate order, duplicates kept.
std::vector<std::string> unitsOf(const std::vector<RawCandidate>& candidates) {
    std::vector<std::string> units;
    for (const auto& c : candidates) {
        if (c.unitName) {
            units.push_back(*c.unitName);
        }
    }
    return units;
}

// Lowercased first, so case does not matter: "Updates Chrome" and "Chrome Updater" match, but
// "updater" at the very start matches neither test, as it lacks the leading space.
bool describesUpdater(const std::string& description) {
    const QString lower = QString::fromStdString(description).toLower();
    return lower.startsWith("updates ") || lower.contains(" updater");
}

} // namespace

// The initializers before deps_ read the scheduler from the parameter and those after from deps_,
// since the parameter is moved from in between.
StartupItemService::StartupItemService(Dependencies deps)
    : items(deps.scheduler, {}), hiddenSystemCount(deps.scheduler, 0),
      isScanning(deps.scheduler, false), btmStatus(deps.scheduler, BTMStatus{}),
      pendingUndo(deps.scheduler, std::nullopt), helperUnavailable(deps.scheduler, std::nullopt),
      deps_(std::move(deps)), queue_(deps_.scheduler), lastVisitAtScanTime_(monitor::distantPast) {}

StartupItemService::~StartupItemService() = default;

void StartupItemService::startScan() {
    isScanning.set(true);
    // With no stored visit date, the scan compares against distantPast.
    const auto stored = deps_.defaults.date(kLastSneakyVisitAtKey);
    lastVisitAtScanTime_ = stored ? runtime::WallTime(*stored) : monitor::distantPast;
    // Pre-increment gives the first scan the number 1, so 0 is never a scan's number.
    runScan(this, lifetime_.token(), ++scansStarted_, lastVisitAtScanTime_);
}

void StartupItemService::supersedeScans() {
    // Makes every scan started so far unpublishable; the next startScan gets exactly this number.
    // With three scans started, the mark becomes 4, scans 1 to 3 are dropped and scan 4 may
    // publish.
    oldestPublishable_ = scansStarted_ + 1;
}

bool StartupItemService::superseded(std::uint64_t scan) const {
    // Only the newest scan publishes, and none started before an optimistic change: an older
    // view of the disk must not undo what the user just did.
    return scan != scansStarted_ || scan < oldestPublishable_;
}

runtime::Task<> StartupItemService::runScan(StartupItemService* self, runtime::CancelToken alive,
                                            std::uint64_t scan, runtime::WallTime lastVisit) {
    auto& deps = self->deps_;
    auto decoding = onWorker<std::vector<BTMFileParser::Container>>(
        deps.scheduler, deps.worker, [path = deps.sources.storePath] {
            return BTMFileParser::parse(path, PathBookmarkResolver{});
        });
    const auto store = co_await decoding;
    // A scan that can no longer publish stops here rather than doing its work for nothing.
    if (alive.cancelled() || self->superseded(scan)) {
        co_return;
    }

    const auto collected = collectCandidates(
        scanStartupFolders(deps.sources),
        candidatesFromStore(store.value_or(std::vector<BTMFileParser::Container>{})));

    auto reading = onWorker<ProcessReading>(
        deps.scheduler, deps.worker,
        [source = &deps.processTable, root = deps.sources.cgroupRoot, user = deps.userId,
         units = unitsOf(collected.merged), executables = executablesOf(collected.merged)] {
            return readProcessTable(*source, root, user, units, executables);
        });
    const auto table = co_await reading;
    // Checked again after the second worker hop, as a newer scan or an optimistic change may have
    // come meanwhile.
    if (alive.cancelled() || self->superseded(scan)) {
        co_return;
    }

    // A failed reading leaves every item without statistics.
    const ProcessReading none;
    const ProcessReading& processes = table ? *table : none;
    const auto shares =
        deps.monitorProcesses ? deps.monitorProcesses() : std::vector<monitor::ProcessSnapshot>{};
    ScanFacts facts;
    facts.runningApps = appsAliveIn(deps.runningApps.runningApplications(), processes);
    const auto programApps = programAppsOf(collected.merged, processes, facts.runningApps);
    // Counted from the two lists before they are joined, so each counted process keeps whether it
    // came from a program rather than a running app.
    auto counted = countedProcesses(facts.runningApps, programApps, processes);
    facts.runningApps.insert(facts.runningApps.end(), programApps.begin(), programApps.end());
    facts.stats = processStatsByBundleID(facts.runningApps, processes, shares);
    for (const auto& unit : unitsOf(collected.merged)) {
        // Units without statistics get no entry in the map.
        if (auto stats = unitStats(unit, processes, shares)) {
            facts.unitStats[unit] = *stats;
        }
    }
    facts.lastVisit = lastVisit;
    facts.removableRoots = deps.sources.removableRoots;

    AppResolver resolver(deps.sources, deps.installedApps);
    std::vector<StartupItem> built;
    built.reserve(collected.merged.size());
    for (const auto& candidate : collected.merged) {
        built.push_back(buildItem(candidate, resolver, facts, deps.files));
    }
    sortItems(built);
    // applyScan repeats the superseded check before publishing.
    self->applyScan(scan, std::move(built), collected.hiddenCount, std::move(counted));
}

std::vector<StartupItemService::CountedProcess>
StartupItemService::countedProcesses(const std::vector<platform::RunningApp>& apps,
                                     const std::vector<platform::RunningApp>& programApps,
                                     const ProcessReading& reading) {
    std::vector<CountedProcess> counted;
    counted.reserve(apps.size() + programApps.size());
    const auto add = [&](const platform::RunningApp& app, bool byProgram) {
        // Apps whose pid is absent from the reading are left out; running apps come before program
        // apps.
        if (const auto it = reading.processes.find(app.pid); it != reading.processes.end()) {
            counted.push_back({app, it->second.startTicks, byProgram});
        }
    };
    for (const auto& app : apps) {
        add(app, false);
    }
    for (const auto& app : programApps) {
        add(app, true);
    }
    return counted;
}

void StartupItemService::applyScan(std::uint64_t scan, std::vector<StartupItem> newItems,
                                   int hiddenCount, std::vector<CountedProcess> counted) {
    // A stale scan leaves isScanning as it is, so only the newest scan clears it.
    if (superseded(scan)) {
        return;
    }
    counted_ = std::move(counted);
    const int count = static_cast<int>(newItems.size());
    items.set(std::move(newItems));
    hiddenSystemCount.set(hiddenCount);
    btmStatus.set(BTMStatus::loaded(count));
    isScanning.set(false);
}

std::vector<StartupItem> StartupItemService::leftovers() const {
    std::vector<StartupItem> out;
    std::copy_if(items.get().begin(), items.get().end(), std::back_inserter(out),
                 [](const StartupItem& i) { return i.isLeftover; });
    return out;
}

std::vector<StartupItem> StartupItemService::updaters() const {
    std::vector<StartupItem> out;
    std::copy_if(items.get().begin(), items.get().end(), std::back_inserter(out),
                 [](const StartupItem& i) {
                     // Only enabled items that are not leftovers, so an updater already switched
                     // off is not listed again.
                     return i.isEnabled && !i.isLeftover && describesUpdater(i.description);
                 });
    return out;
}

runtime::Task<std::optional<std::string>>
StartupItemService::runLaunchctl(std::vector<std::string> arguments) {
    auto run = deps_.runner.run(deps_.sources.launchctlPath, std::move(arguments));
    const platform::ProcessResult result = co_await std::move(run);
    // A process that did not start gives nullopt, while one that ran gives its output, which may
    // be empty.
    if (!result.started) {
        co_return std::nullopt;
    }
    // Output that is not UTF-8 reads as nothing.
    co_return protocol::isValidUtf8(result.output) ? result.output : std::string();
}

} // namespace velmo::startup
