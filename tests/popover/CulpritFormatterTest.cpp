/*
 * Checks how CulpritFormatter picks the apps to name when memory runs short. cleanName turns a
 * candidate text into a name a person would use, or rejects it. displayName chooses between a
 * process's own name and the name of the running application with the same id. culpritData sums
 * each application's processes, drops excluded ones and names the heaviest two, with a verb that
 * agrees in number. The Culprits fixture owns a manual scheduler and a fake registry of running
 * applications that culpritData and displayName consult, so a test fills registry.apps before
 * calling them.
 */
#include "popover/CulpritFormatter.h"

#include "platform/fake/FakeRunningAppRegistry.h"
#include "runtime/ManualScheduler.h"
#include "tests/support/RunningApps.h"

#include <gtest/gtest.h>

using velmo::monitor::ProcessSnapshot;
using velmo::monitor::RingState;
using velmo::platform::ActivationPolicy;
using velmo::popover::CulpritApp;
using velmo::popover::CulpritData;
using velmo::popover::CulpritFormatter;
using velmo::test::runningApp;

namespace {

// Decimal gigabytes, so 2 * GB is two thousand million bytes; the sums and rankings below compare
// these raw counts.
constexpr std::uint64_t GB = 1'000'000'000;

// One process as the monitor lists it; with an id it belongs to that desktop application.
ProcessSnapshot process(int pid, std::string name, std::uint64_t resident,
                        std::optional<std::string> id = std::nullopt,
                        std::optional<ActivationPolicy> policy = std::nullopt,
                        std::string displayName = {}) {
    ProcessSnapshot p;
    p.id = pid;
    p.name = std::move(name);
    // An empty display name falls back to the process name, so every snapshot built here carries
    // some text for the formatter to clean.
    p.displayName = displayName.empty() ? p.name : std::move(displayName);
    p.residentBytes = resident;
    // Without an id the process belongs to no application, and the tests below expect such a
    // process never to be named, however heavy.
    p.bundleIdentifier = std::move(id);
    p.activationPolicy = policy;
    return p;
}

// Each test gets a fresh scheduler and registry; members are built in declaration order, so sched
// exists before the registry that is constructed from it.
struct Culprits : ::testing::Test {
    // Defaults to warming, a state in which the tests expect names to be given.
    std::optional<CulpritData> data(const std::vector<ProcessSnapshot>& hogs,
                                    RingState state = RingState::warming) {
        return CulpritFormatter::culpritData(hogs, state, registry);
    }

    velmo::runtime::ManualScheduler sched;
    velmo::platform::FakeRunningAppRegistry registry{sched};
};

} // namespace

// Empty or blank text, reverse-domain identifiers, paths, a bare pid with a number in any script,
// and text with malformed bytes give nullopt. Other candidates come back trimmed, with a capital
// first letter and any Helper suffix cut.
TEST(CulpritFormatter, CleanNameAcceptsWhatAPersonWouldCallTheApp) {
    const struct {
        const char* candidate;
        std::optional<std::string> name;
    } cases[] = {
        {"Slack", "Slack"},
        {"  zed\t", "Zed"},
        {"éditeur", "Éditeur"},
        {"Slack Helper", "Slack"},
        // The bracket of a renderer, GPU or plug-in helper names its kind, not an app: the
        // suffix is cut instead.
        {"Slack Helper (Renderer)", "Slack"},
        {"Code Helper (GPU)", "Code"},
        {"Brave Browser Helper (Plugin)", "Brave Browser"},
        {"Google Chrome Helper (Renderer)", "Chrome"},
        {"Google Chrome", "Chrome"},
        {"QuickLookUIService (Finder)", "Finder"},
        // A bracket that holds an identifier or a path says nothing: the whole text stays.
        {"Foo (com.bar)", "Foo (com.bar)"},
        {"Foo ( )", "Foo ( )"},
        {"Foo (a/b)", std::nullopt},
        {"pid abc", "Pid abc"},
        {"pid ", "Pid"},
        {"pid 512", std::nullopt},
        {"PID 42", std::nullopt},
        {"pid \u0665\u0661\u0662", std::nullopt}, // numerals of another script are numbers too
        {"com.example.Agent", std::nullopt},
        {"Org.Example", std::nullopt},
        {"dev.zed.Zed (Zed)", std::nullopt},
        {"a/b", std::nullopt},
        {"x\xEF\xBF\xBDy", std::nullopt},
        {"x\xFFy", std::nullopt}, // bytes that are no text at all
        {"", std::nullopt},
        {" \t ", std::nullopt},
    };
    // Every case shares one expectation, so SCOPED_TRACE tags a failure with the candidate that
    // caused it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidate);
        EXPECT_EQ(CulpritFormatter::cleanName(c.candidate), c.name);
    }
}

// A healthy ring suppresses naming outright. An empty list, or one holding only application-less
// processes, gives nullopt rather than data with no apps.
TEST_F(Culprits, NothingWhileHealthyOrWhenNoOneCanBeNamed) {
    const std::vector<ProcessSnapshot> slack = {
        process(10, "slack", 2 * GB, "com.slack.Slack", ActivationPolicy::regular, "Slack")};
    EXPECT_EQ(data(slack, RingState::healthy), std::nullopt);
    EXPECT_NE(data(slack, RingState::warming), std::nullopt);
    EXPECT_NE(data(slack, RingState::critical), std::nullopt);
    EXPECT_EQ(data({}), std::nullopt);
    // A plain process (no application, so nothing to quit) is never named.
    EXPECT_EQ(data({process(11, "postgres", 3 * GB)}), std::nullopt);
}

// Slack's two processes sum to 2.5 GB and outrank Mail at 2 GB, so Zed at 1 GB drops out as third.
// Xorg, at 9 GB the heaviest, has no id and is never named. Both Slack display names clean to
// Slack.
TEST_F(Culprits, AnAppsProcessesAreSummedAndTheTwoHeaviestNamedWithTheirIds) {
    const auto d = data({
        process(1, "Xorg", 9 * GB),
        process(20, "mail", 2 * GB, "org.gnome.Evolution", ActivationPolicy::regular, "Mail"),
        process(10, "slack", 1'500'000'000, "com.slack.Slack", ActivationPolicy::regular, "Slack"),
        process(11, "slack", 1 * GB, "com.slack.Slack", ActivationPolicy::regular,
                "Slack Helper (Renderer)"),
        process(30, "zed", 1 * GB, "dev.zed.Zed", ActivationPolicy::regular, "zed"),
    });
    ASSERT_TRUE(d);
    EXPECT_EQ(d->apps, (std::vector<CulpritApp>{{"Slack", "com.slack.Slack"},
                                                {"Mail", "org.gnome.Evolution"}}));
    EXPECT_EQ(d->names(), (std::vector<std::string>{"Slack", "Mail"}));
    // Two names take "are"; the single-app case below takes "is".
    EXPECT_EQ(d->verb, "are");

    const auto one =
        data({process(30, "zed", 1 * GB, "dev.zed.Zed", ActivationPolicy::regular, "zed")});
    ASSERT_TRUE(one);
    // The lowercase process name zed is cleaned to Zed, and the id comes along with it.
    EXPECT_EQ(one->apps, (std::vector<CulpritApp>{{"Zed", "dev.zed.Zed"}}));
    EXPECT_EQ(one->verb, "is");
}

// Processes 1 to 5 each outweigh firefox and have an id and a regular policy, yet all are
// excluded, so only Firefox is named.
TEST_F(Culprits, TheSystemVelmoAndItsHelperAreNeverBlamed) {
    const auto d = data({
        process(1, "WindowServer", 8 * GB, "org.x.WindowServer", ActivationPolicy::regular),
        process(2, "velmo-helper", 7 * GB, "org.x.helper", ActivationPolicy::regular),
        process(3, "velmo", 6 * GB, "org.x.velmo", ActivationPolicy::regular, "Velmo"),
        process(4, "AppRun", 6 * GB, "com.qv.velmo", ActivationPolicy::regular, "Velmo"),
        process(5, "kernel_task", 5 * GB, "org.x.kernel", ActivationPolicy::regular),
        process(6, "firefox", 1 * GB, "firefox", ActivationPolicy::regular, "Firefox"),
    });
    ASSERT_TRUE(d);
    EXPECT_EQ(d->names(), (std::vector<std::string>{"Firefox"}));
    // Pins the size of the exclusion list, so adding or removing a name requires updating this
    // count.
    EXPECT_EQ(CulpritFormatter::excludedProcessNames().size(), 28u);
}

// A process's own name when its app shows in menus or the tray; else the running application of
// its id, by the same rules; else none.
TEST_F(Culprits, DisplayNameFallsBackToTheRunningApplicationOfItsId) {
    // The entries the fallback can land on: an accessory app with a usable name, a prohibited one,
    // one with an empty name, and one whose name is an identifier that cleanName rejects.
    registry.apps = {
        runningApp(40, "org.signal.Signal", "Signal", "", ActivationPolicy::accessory),
        runningApp(41, "org.x.Daemon", "Daemon", "", ActivationPolicy::prohibited),
        runningApp(42, "org.x.Nameless", "", ""),
        runningApp(43, "org.x.Reverse", "org.x.reverse", ""),
    };
    const struct {
        const char* name;
        ProcessSnapshot process;
        std::optional<CulpritApp> expected;
    } cases[] = {
        {"own name, regular",
         process(1, "sig", 1, "org.signal.Signal", ActivationPolicy::regular, "Sig"),
         CulpritApp{"Sig", "org.signal.Signal"}},
        {"own name rejected, the app's accepted",
         process(2, "sig", 1, "org.signal.Signal", ActivationPolicy::regular, "org.signal.x"),
         CulpritApp{"Signal", "org.signal.Signal"}},
        {"no policy of its own", process(3, "sig", 1, "org.signal.Signal", std::nullopt, "Sig"),
         CulpritApp{"Signal", "org.signal.Signal"}},
        {"prohibited process and app",
         process(4, "d", 1, "org.x.Daemon", ActivationPolicy::prohibited, "Daemon"), std::nullopt},
        {"app without a name", process(5, "n", 1, "org.x.Nameless"), std::nullopt},
        {"app name rejected", process(6, "r", 1, "org.x.Reverse"), std::nullopt},
        {"no app runs with the id", process(7, "g", 1, "org.x.Gone"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result pairs the chosen name with the process's id. A prohibited policy, an empty or
        // rejected app name, or no app with the id gives nullopt.
        EXPECT_EQ(CulpritFormatter::displayName(c.process, registry), c.expected);
    }
}
