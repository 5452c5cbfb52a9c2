/*
 * Drives the popover's polish action through a PopoverRig in virtual time. A tap on the ring
 * starts a run that asks the helper to flush DNS and purge memory, shows an outcome sentence and a
 * freed percentage, scales and closes the popover, takes a fresh sample and releases the run. Each
 * test configures the rig's helper replies, sound, settings or ring, builds it, taps, advances the
 * clock, then compares the rig's timestamped events, log lines and sent operations. Further tests
 * cover refused taps during a run, quitting hidden apps, the off-thread sound check, the drawn
 * ring catching up, the stall watchdog, and PolishOutcome::percentageFreed.
 */
#include "design/values/VelmoTheme.h"
#include "popover/PolishOutcome.h"
#include "tests/popover/PopoverRig.h"
#include "tests/support/RunningApps.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using velmo::helperclient::InstallStatus;
using velmo::monitor::MemorySnapshot;
using velmo::popover::PolishOutcome;
using velmo::protocol::Operation;
using velmo::test::PopoverRig;
using Event = PopoverRig::Event;
using Events = std::vector<Event>;

namespace {

// The outcome sentences expected in the trace: kBreathe for a full polish, and the others for the
// gentle tidies shown when the helper is unreachable, audio is playing, or the helper awaits
// approval.
const std::string kBreathe = "Now, your computer has room to breathe.";
const std::string kUnreachable = "A gentle tidy. Couldn't reach the helper for a full polish.";
const std::string kAudio = "A gentle tidy. Held off the deep polish so your audio stays smooth.";
const std::string kApproval = "A gentle tidy. Approve Velmo's helper for a full polish.";

// Outcome, scale back, close, fresh sample, end of the run.
const std::vector<long> kReadyPhases = {2650, 3250, 5650, 10650, 15050};
// A run whose helper is not ready follows this shorter timeline and is released at 6.5 s, matching
// the 6500 at which the approval sentence clears in the table.
const std::vector<long> kNotReadyPhases = {1300, 1900, 3100, 3500, 6500};

// Takes the first time each phase appears, in phase order. A phase that never happens makes the
// vector shorter, so comparing it against a full timeline fails on length.
std::vector<long> phasesOf(const PopoverRig& rig) {
    std::vector<long> out;
    for (const char* what : {"scale 1.08", "scale 1", "close", "refresh", "released"}) {
        for (const auto& e : rig.trace) {
            if (e.what == what) {
                out.push_back(e.ms);
                break;
            }
        }
    }
    return out;
}

// Includes the "sentence none" event that clears the sentence at the run's end.
Events sentencesOf(const PopoverRig& rig) {
    return rig.eventsStartingWith("sentence ");
}

} // namespace

// One table of runs in virtual time: how the daemon answers (when, what, or not at all), sound,
// the helper's status and the ring decide what shows when.
TEST(PolishAction, RunsInVirtualTime) {
    using S = PopoverRig::Script;
    // The defaults describe a ready helper with a 0.1 s DNS flush, no audio, a 0.7 ring, one flush
    // and one purge; each row overrides only what differs.
    struct Row {
        const char* name;
        S purge;
        S flush = PopoverRig::replyAt(100, 0, "DNS cache flushed");
        InstallStatus status = InstallStatus::enabled();
        bool audio = false;
        bool noConnection = false;
        // 0.7 is above the 0.55 at which the loop below counts a tap as accepted.
        double ring = 0.7;
        Events sentences{};
        Events percentages{};
        int flushes = 1;
        int purges = 1;
        // Checked only when non-empty.
        std::string line{}; // one line the run must log
    };
    // The outcome shows at 2.65 s, the display budget, and clears when the run ends at 15.05 s.
    const Events fullPolish = {{2650, "sentence " + kBreathe}, {15050, "sentence none"}};
    const Events twentyFive = {{2650, "percentage 25"}, {15050, "percentage none"}};
    const Events unreachable = {{2650, "sentence " + kUnreachable}, {15050, "sentence none"}};
    // A reply inside the budget decides the sentence: exit 0 gives a full polish, while exits -1,
    // -2, 13 or a closed connection give the unreachable tidy. A reply at or after 2.65 s leaves
    // the optimistic full polish shown. A late failure still replaces it when it arrives, as at 4
    // s, but not once the run has ended, as at 16 s.
    const Row rows[] = {
        {.name = "in budget",
         .purge = PopoverRig::replyAt(500, 0, "sync ok\npurge: ok"),
         .sentences = fullPolish,
         .percentages = twentyFive,
         .line = "handleTap: helper calls done in budget. dns exit=0 purge exit=0 "
                 "reachable=true. Elapsed 0.50s"},
        {.name = "success late",
         .purge = PopoverRig::replyAt(4000, 0),
         .sentences = fullPolish,
         .percentages = twentyFive,
         .line = "handleTap: purge answered after the display budget (exit=0, 4.00s); the "
                 "outcome stands"},
        {.name = "-2 at 4 s",
         .purge = PopoverRig::replyAt(4000, -2, "sync ok\npurge: timed out"),
         .sentences = {{2650, "sentence " + kBreathe},
                       {4000, "sentence " + kUnreachable},
                       {15050, "sentence none"}},
         .percentages = {{2650, "percentage 25"}, {4000, "percentage none"}},
         .line = "handleTap: purge failed after the display budget (exit=-2, 4.00s); the helper "
                 "could not polish"},
        {.name = "failure after the run",
         .purge = PopoverRig::replyAt(16000, -1, "Rejected: busy"),
         .sentences = fullPolish,
         .percentages = twentyFive,
         .line = "handleTap: purge answered after its run ended (exit=-1, 16.00s); nothing left "
                 "to show"},
        {.name = "no helper connection at once",
         .purge = S{},
         .noConnection = true,
         .sentences = unreachable,
         .flushes = 0,
         .purges = 0,
         .line = "handleTap: helper calls done in budget. dns exit=-1 purge exit=-1 "
                 "reachable=false. Elapsed 0.00s"},
        {.name = "time-out text in budget",
         .purge = PopoverRig::replyAt(300, -1, "Helper purgeMemory timed out"),
         .sentences = unreachable},
        {.name = "-1 in budget",
         .purge = PopoverRig::replyAt(300, -1, "Rejected: caller not allowed"),
         .sentences = unreachable},
        {.name = "13 in budget",
         .purge = PopoverRig::replyAt(300, 13, "sync ok\npurge: Permission denied"),
         .sentences = unreachable,
         .line = "handleTap: helper calls done in budget. dns exit=0 purge exit=13 "
                 "reachable=false. Elapsed 0.30s"},
        {.name = "-2 in budget",
         .purge = PopoverRig::replyAt(300, -2, "sync failed: timed out\npurge: ok"),
         .sentences = unreachable},
        {.name = "connection closed at 0.1 s",
         .purge = PopoverRig::closedAt(100),
         .flush = PopoverRig::never(),
         .sentences = unreachable,
         .line = "handleTap: helper calls done in budget. dns exit=-1 purge exit=-1 "
                 "reachable=false. Elapsed 0.10s"},
        {.name = "never",
         .purge = PopoverRig::never(),
         .sentences = fullPolish,
         .percentages = twentyFive,
         .line = "handleTap: helper exceeded 2.650000s display budget; treating as optimistic "
                 "success and letting actual reclaim land in background"},
        {.name = "audio",
         .purge = S{},
         .audio = true,
         .sentences = {{2650, "sentence " + kAudio}, {15050, "sentence none"}},
         .purges = 0,
         .line = "handleTap: audio active — purge will be skipped"},
        {.name = "DNS late with an early failed purge",
         .purge = PopoverRig::replyAt(200, -1, "Rejected: busy"),
         .flush = PopoverRig::replyAt(5000, 0),
         .sentences = unreachable,
         .line = "handleTap: helper calls done in budget. dns exit=pending purge exit=-1 "
                 "reachable=false. Elapsed 0.20s"},
        {.name = "a reply at the budget's end is late",
         .purge = PopoverRig::replyAt(2650, 0),
         .sentences = fullPolish,
         .percentages = twentyFive,
         .line = "handleTap: purge answered after the display budget (exit=0, 2.65s); the "
                 "outcome stands"},
        {.name = "not ready",
         .purge = S{},
         .status = InstallStatus::requiresApproval(),
         .sentences = {{0, "sentence " + kApproval}, {6500, "sentence none"}},
         .flushes = 0,
         .purges = 0,
         .line = "handleTap: setting isReleasing=true. helperReady=false audioActive=false"},
        {.name = "ring healthy",
         .purge = S{},
         .ring = 0.3,
         .flushes = 0,
         .purges = 0,
         .line = "handleTap entered (isReleasing=false state=healthy progress=0.30 "
                 "helperStatus=Enabled)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh rig per row, so no trace, log or sent count carries over from one row to the
        // next.
        PopoverRig rig;
        rig.purgeScript = row.purge;
        rig.flushScript = row.flush;
        rig.audio.playing = row.audio;
        if (row.noConnection) {
            rig.connector.failWith = "Connection refused";
        }
        // Total 16 GB with 8 GB then 10 GB free: used drops from 8 to 6 GB, a quarter of what was
        // used, hence the percentage of 25.
        rig.memory.push(16'000'000'000, 10'000'000'000); // used 8 GB, then 6 GB: 25 %
        rig.build(row.ring);
        rig.helper.status.set(row.status);
        // Delivers the status set after build, and anything else pending, before the tap.
        rig.sched.runPending();
        rig.mark();

        rig.model->tapRing();
        // 25 s covers the longest run, which ends at 15.05 s, and the reply that comes at 16 s.
        rig.advanceTo(25000);

        EXPECT_EQ(sentencesOf(rig), row.sentences);
        EXPECT_EQ(rig.eventsStartingWith("percentage "), row.percentages);
        // A ring below 0.55, like the healthy row's 0.3, refuses the tap: no phases, no close and
        // no helper calls.
        const bool accepted = row.ring >= 0.55;
        const bool ready = row.status == InstallStatus::enabled();
        EXPECT_EQ(phasesOf(rig), !accepted ? std::vector<long>{}
                                 : ready   ? kReadyPhases
                                           : kNotReadyPhases);
        EXPECT_EQ(rig.eventsStartingWith("close").size(), accepted ? 1u : 0u);
        EXPECT_EQ(rig.sent(Operation::flushDNS), row.flushes);
        EXPECT_EQ(rig.sent(Operation::purgeMemory), row.purges);
        if (!row.line.empty()) {
            EXPECT_TRUE(rig.log.contains(row.line)) << row.line;
        }
        // Every row, even one with a reply after its run, must finish with the run released.
        EXPECT_FALSE(rig.model->state().isReleasing());
    }
}

// Taps during a run are refused, up to its very end; the first tap after it starts the next.
TEST(PolishAction, TapsDuringARunAreRefusedAndTheNextRunStartsAfterIt) {
    PopoverRig rig;
    rig.build();
    rig.model->tapRing();
    // Taps at 1, 7 and 15 s all fall before the release at 15.05 s, so none of them sends a second
    // flush.
    for (long at : {1000L, 7000L, 15000L}) {
        rig.advanceTo(at);
        rig.model->tapRing();
    }
    rig.advanceTo(15060);
    EXPECT_EQ(rig.sent(Operation::flushDNS), 1);
    // The first tap after the release starts the next run, which shows as a second flush and a
    // releasing event at 15.06 s.
    rig.model->tapRing();
    rig.advanceTo(15100);
    EXPECT_EQ(rig.sent(Operation::flushDNS), 2);
    EXPECT_EQ(rig.eventsStartingWith("releasing"),
              (Events{{0, "releasing"}, {15060, "releasing"}}));
    EXPECT_EQ(rig.eventsStartingWith("released"), (Events{{15050, "released"}}));
    rig.advanceTo(40000);
}

TEST(PolishAction, QuitsHiddenAppsBeforeTheFlushInThePressureColourWithoutHaptics) {
    PopoverRig rig;
    rig.settings.quitHiddenAppsOnClear.set(true);
    rig.settings.hapticFeedback.set(false);
    rig.apps.apps = {velmo::test::runningApp(50, "org.x.Hidden", "Hidden")};
    rig.build(0.7);
    rig.model->tapRing();
    rig.advanceTo(100);

    EXPECT_EQ(rig.haptics.taps, 0);
    ASSERT_EQ(rig.apps.quitRequests.size(), 1u);
    const auto& lines = rig.log.lines;
    // Both indices come from find, which yields the end when the line is missing. Quit below flush
    // gives the order, and flush below the size shows that the flush line was found at all.
    const auto quit = std::find(lines.begin(), lines.end(), "hidden quit: Hidden") - lines.begin();
    const auto flush = std::find(lines.begin(), lines.end(), "flushDNS requested") - lines.begin();
    EXPECT_LT(quit, flush);
    EXPECT_LT(flush, static_cast<long>(lines.size()));
    // The glow shows the pressure being taken away, not the drained ring.
    ASSERT_EQ(rig.celebration.colors.size(), 1u);
    // The colour comes from the 0.7 the ring showed at the tap, not from the emptier ring that
    // follows.
    EXPECT_EQ(rig.celebration.colors[0], velmo::design::VelmoTheme::pressureColor(0.7));
    EXPECT_EQ(rig.model->state().auroraClearTrigger(), 1);
    rig.advanceTo(20000);

    // With the settings the other way round: a haptic tap, and nothing is asked to quit.
    PopoverRig other;
    // The same hidden app with default settings, so an empty quit list is down to the setting and
    // not to a missing app.
    other.apps.apps = rig.apps.apps;
    other.build(0.9);
    other.model->tapRing();
    other.advanceTo(100);
    EXPECT_EQ(other.haptics.taps, 1);
    EXPECT_TRUE(other.apps.quitRequests.empty());
    other.advanceTo(20000);
}

// The sound check takes its time off the main thread; a second tap meanwhile would start a
// second run over the first.
TEST(PolishAction, ATapWhileTheSoundCheckIsOutIsRefused) {
    PopoverRig rig;
    // The sound check answers 150 ms after the tap, so at 50 ms the run is still waiting:
    // listening, but not yet releasing.
    rig.audio.delay = 150ms;
    rig.build();
    rig.model->tapRing();
    rig.advanceTo(50);
    EXPECT_TRUE(rig.model->polish().listening());
    EXPECT_FALSE(rig.model->state().isReleasing());
    // This tap arrives during the check and must start neither a second check nor a second run, as
    // the single question and single flush confirm.
    rig.model->tapRing();
    rig.advanceTo(20000);
    EXPECT_EQ(rig.audio.questions, 1);
    EXPECT_EQ(rig.sent(Operation::flushDNS), 1);
    EXPECT_DOUBLE_EQ(rig.audio.lastSample, 0.15);
    EXPECT_FLOAT_EQ(rig.audio.lastThreshold, 0.02F);
    // The run starts once sound is known: every phase a sound check later.
    std::vector<long> phases = kReadyPhases;
    // Each phase moves by the 150 ms the check took; for example the outcome moves from 2650 to
    // 2800.
    for (auto& p : phases) {
        p += 150;
    }
    EXPECT_EQ(phasesOf(rig), phases);
}

// A state crossed in the run's last seconds, while the drawn ring stood still, is caught up at
// its end: a ring left drawn healthy would refuse every tap.
TEST(PolishAction, AtItsEndTheDrawnRingRejoinsTheMonitor) {
    PopoverRig rig;
    rig.build(0.7);
    // Each sample taken during the run publishes 0.4, a healthy value, to the monitor.
    rig.onRefresh = [&] { rig.monitor.ringProgress().set(0.4); };
    rig.model->tapRing();
    rig.advanceTo(12000);
    rig.onRefresh = nullptr;
    // From 12 s the monitor reads 0.85, which is critical, while the drawn ring stays put until
    // the run ends.
    rig.monitor.ringProgress().set(0.85);
    rig.advanceTo(15049);
    EXPECT_EQ(rig.model->state().animatedState(), velmo::monitor::RingState::healthy);
    rig.advanceTo(15050);
    // At 15.05 s, the run's end, the drawn state and its target both take up the monitor's 0.85.
    EXPECT_EQ(rig.model->state().animatedState(), velmo::monitor::RingState::critical);
    EXPECT_DOUBLE_EQ(rig.model->state().animatedProgress().target(), 0.85);
    rig.advanceTo(16000);
    rig.model->tapRing();
    // Either state shows the tap was accepted: it may still be in its sound check or already
    // releasing.
    EXPECT_TRUE(rig.model->polish().listening() || rig.model->state().isReleasing());
    rig.advanceTo(40000);
}

TEST(PolishWatchdog, AStalledRunIsResetForGoodAndANewRunRunsCleanly) {
    PopoverRig rig;
    rig.build();
    bool stalled = false;
    // Only the first sample stalls, so the new run later in this test samples without delay.
    rig.onRefresh = [&] {
        if (!stalled) {
            stalled = true;
            rig.sched.stall(8s); // the sample holds the main loop for eight seconds
        }
    };
    rig.model->tapRing();
    rig.advanceTo(10700); // the sample at 10.65 s comes back at 18.65 s
    // The clock lands at 18.65 s, past the 10.7 s asked for, because the stalled sample returned
    // only then.
    EXPECT_EQ(rig.ms(), 18650);
    EXPECT_TRUE(rig.model->state().isReleasing());
    rig.sched.runPending(); // what fell due meanwhile runs now: the watchdog first
    EXPECT_FALSE(rig.model->state().isReleasing());
    EXPECT_TRUE(
        rig.log.contains("handleTap watchdog: isReleasing still true after 18s — forcing reset"));

    // The new run starts at 19 s: its outcome comes at 19 + 2.65 = 21.65 s and its end at 19 +
    // 15.05 = 34.05 s.
    rig.advanceTo(19000);
    rig.model->tapRing();
    rig.advanceTo(40000);
    // The hung run's own end (at 18.65 + 4.4 s) never comes: the new run keeps its sentence
    // and its flag to its own end.
    EXPECT_EQ(sentencesOf(rig), (Events{{2650, "sentence " + kBreathe},
                                        {18650, "sentence none"},
                                        {21650, "sentence " + kBreathe},
                                        {34050, "sentence none"}}));
    EXPECT_EQ(
        rig.eventsStartingWith("releas"),
        (Events{{0, "releasing"}, {18650, "released"}, {19000, "releasing"}, {34050, "released"}}));
}

TEST(PolishWatchdog, ARunThatEndsInTimeLeavesItWithoutEffect) {
    PopoverRig rig;
    rig.build();
    rig.model->tapRing();
    rig.advanceTo(17000);
    // The first run released at 15.05 s, so this tap starts a second run. The first run's
    // watchdog, due at 18 s, must leave this run releasing.
    rig.model->tapRing(); // a second run is under way when the first run's watchdog would fire
    rig.advanceTo(19000);
    EXPECT_TRUE(rig.model->state().isReleasing());
    EXPECT_FALSE(
        rig.log.contains("handleTap watchdog: isReleasing still true after 18s — forcing reset"));
    EXPECT_EQ(rig.eventsStartingWith("releas"),
              (Events{{0, "releasing"}, {15050, "released"}, {17000, "releasing"}}));
    rig.advanceTo(40000);
}

TEST(PolishPercentage, IsTheShareOfUsedMemoryFreedInWholePercent) {
    constexpr std::uint64_t GB = 1'000'000'000;
    // Builds a sample from total and free alone; used memory is their difference.
    const auto sample = [](std::uint64_t total, std::uint64_t free) {
        MemorySnapshot s;
        s.totalBytes = total;
        s.freeBytes = free;
        return s;
    };
    // 8.00 to 7.80 GB used frees 2.5 %, which is floored to 2. 100 to 71 used is exactly 29 and
    // must not come out as 28. A drop of 1.25 % gives no percentage. Free at or above the total
    // counts as all used memory freed, and 100. A missing or empty sample before, or used memory
    // that grows or stays the same, gives nullopt.
    const struct {
        const char* name;
        std::optional<MemorySnapshot> before;
        MemorySnapshot after;
        std::optional<int> percent;
    } cases[] = {
        {"8.00 to 7.90 GB used: 1.25, too small", sample(16 * GB, 8 * GB),
         sample(16 * GB, 8'100'000'000), std::nullopt},
        {"8.00 to 7.80 GB used: 2.5 gives 2", sample(16 * GB, 8 * GB),
         sample(16 * GB, 8'200'000'000), 2},
        {"100 to 71 gives 29, not 28", sample(200, 100), sample(200, 129), 29},
        {"free at total after", sample(16 * GB, 8 * GB), sample(16 * GB, 16 * GB), 100},
        {"free above total after", sample(16 * GB, 8 * GB), sample(16 * GB, 17 * GB), 100},
        {"used grows", sample(16 * GB, 8 * GB), sample(16 * GB, 7 * GB), std::nullopt},
        {"used unchanged", sample(16 * GB, 8 * GB), sample(16 * GB, 8 * GB), std::nullopt},
        {"empty sample before", MemorySnapshot::empty, sample(16 * GB, 8 * GB), std::nullopt},
        {"no sample before", std::nullopt, sample(16 * GB, 8 * GB), std::nullopt},
        // 10^18 bytes freed times 100 is past what 64 bits hold.
        {"sizes no product overflows",
         sample(10'000'000'000'000'000'000ULL, 6'000'000'000'000'000'000ULL),
         sample(10'000'000'000'000'000'000ULL, 7'000'000'000'000'000'000ULL), 25},
    };
    // The last case frees 10^18 bytes of 4 * 10^18 used; it expects 25, which an overflowing
    // product would not give.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PolishOutcome::percentageFreed(c.before, c.after), c.percent);
    }
}
