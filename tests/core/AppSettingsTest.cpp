/*
 * Runs the settings object over two stores: the in-memory defaults, and a plist file that is read
 * back from disk. Each expectation must hold for the live store and for what a later start would
 * read. A value-parameterised fixture builds one backend per case. Tests write raw values through
 * it, build AppSettings over `reopened()`, and check built-in defaults, fallback on wrong types,
 * the idle-minutes floor, write-and-notify on every set, and whole-second storage of the last
 * auto-refresh time. Subscribers see values only after the tests run the ManualScheduler.
 */
#include "core/AppSettings.h"
#include "runtime/ManualScheduler.h"
#include "runtime/PlistFileDefaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using velmo::core::AppSettings;
using velmo::runtime::DefaultsValue;
using velmo::runtime::ManualScheduler;
using velmo::runtime::MemoryDefaults;
using velmo::runtime::PlistFileDefaults;
using velmo::runtime::UserDefaults;

namespace {

// Runs each case against the in-memory fake and against the real file, re-read from disk.
class Backend {
public:
    virtual ~Backend() = default;
    virtual UserDefaults& defaults() = 0;
    // What a fresh start of the app would read.
    virtual UserDefaults& reopened() = 0;
};

// Both accessors return the same store, so a "reopened" read sees every write at once and nothing
// passes through a file.
class MemoryBackend : public Backend {
public:
    UserDefaults& defaults() override { return d_; }
    UserDefaults& reopened() override { return d_; }

private:
    MemoryDefaults d_;
};

class FileBackend : public Backend {
public:
    // dir_ is declared before d_, so the temporary directory exists before the first store is
    // built and is destroyed after both stores.
    FileBackend() : d_(std::make_unique<PlistFileDefaults>(dir_.file("velmo/d.plist"))) {}
    UserDefaults& defaults() override { return *d_; }
    UserDefaults& reopened() override {
        // Each call builds a new store from the same path and destroys the one from the previous
        // call. A reference returned earlier is therefore dead after the next call, and the new
        // store sees only what d_ has already put in the file.
        again_ = std::make_unique<PlistFileDefaults>(dir_.file("velmo/d.plist"));
        return *again_;
    }

private:
    velmo::test::TempDir dir_;
    std::unique_ptr<PlistFileDefaults> d_;
    std::unique_ptr<PlistFileDefaults> again_;
};

class AppSettingsTest : public ::testing::TestWithParam<bool> {
protected:
    AppSettingsTest() {
        // true selects the file backend and false the memory one, matching the File and Memory
        // names given at instantiation.
        backend = GetParam() ? std::unique_ptr<Backend>(new FileBackend)
                             : std::unique_ptr<Backend>(new MemoryBackend);
    }
    ManualScheduler sched;
    std::unique_ptr<Backend> backend;
};

} // namespace

TEST_P(AppSettingsTest, AbsentKeysReadAsTheirDefaults) {
    // Built over an empty store, so each getter gives its built-in default. Only quietDuringFocus
    // and hapticFeedback default to true, and the idle threshold defaults to 60 minutes.
    AppSettings s(backend->defaults(), sched);
    EXPECT_FALSE(s.autoClear.get());
    EXPECT_FALSE(s.gentleNudges.get());
    EXPECT_TRUE(s.quietDuringFocus.get());
    EXPECT_TRUE(s.hapticFeedback.get());
    EXPECT_FALSE(s.edgeGlow.get());
    EXPECT_FALSE(s.autoRefreshOnPressure.get());
    EXPECT_EQ(s.idleThresholdMinutes.get(), 60);
    EXPECT_EQ(s.globalHotkeyCombo.get(), "opt+shift+C");
    EXPECT_FALSE(s.launchAtLogin.get());
    EXPECT_FALSE(s.quitHiddenAppsOnClear.get());
    EXPECT_FALSE(s.lastAutoRefresh().has_value());
}

struct StoredCase {
    const char* key;
    DefaultsValue stored;
};

TEST_P(AppSettingsTest, StoredValuesAndWrongTypesReadAsTheRulesSay) {
    auto& d = backend->defaults();
    d.set("hapticFeedback", false);
    d.set("quietDuringFocus", "no");     // wrong type: absent, so its default
    d.set("autoClear", std::int64_t{1}); // wrong type: absent
    d.set("edgeGlow", true);
    d.set("globalHotkeyCombo", "");
    d.set("lastAutoRefresh", "yesterday");
    // Values written through the first store are read through a reopened one, so for the file
    // backend they must survive a write and a fresh read of the plist.
    AppSettings s(backend->reopened(), sched);
    EXPECT_FALSE(s.hapticFeedback.get());
    EXPECT_TRUE(s.quietDuringFocus.get());
    EXPECT_FALSE(s.autoClear.get());
    EXPECT_TRUE(s.edgeGlow.get());
    EXPECT_EQ(s.globalHotkeyCombo.get(), ""); // an empty combo stays empty
    EXPECT_FALSE(s.lastAutoRefresh().has_value());
}

TEST_P(AppSettingsTest, MinutesOfZeroOrLessReadAsSixtyButAreKeptAsSetDuringTheRun) {
    struct Case {
        DefaultsValue stored;
        std::int64_t expected;
    };
    // Zero, a negative integer, and even the positive floating 2.5 all read back as 60. Only a
    // positive integer such as 5 is taken as stored.
    for (const auto& c : {Case{std::int64_t{0}, 60}, Case{std::int64_t{-5}, 60},
                          Case{std::int64_t{5}, 5}, Case{2.5, 60}}) {
        backend->defaults().set("idleThresholdMinutes", c.stored);
        AppSettings s(backend->reopened(), sched);
        EXPECT_EQ(s.idleThresholdMinutes.get(), c.expected);
    }
    AppSettings s(backend->defaults(), sched);
    // In the running instance a set of 0 is both returned and written as 0. The floor to 60
    // applies only when a fresh AppSettings reads the value back.
    s.idleThresholdMinutes.set(0);
    EXPECT_EQ(s.idleThresholdMinutes.get(), 0);
    EXPECT_EQ(backend->reopened().integer("idleThresholdMinutes"), 0);
    EXPECT_EQ(AppSettings(backend->reopened(), sched).idleThresholdMinutes.get(), 60);
}

TEST_P(AppSettingsTest, AssigningTheSameValueStillWritesAndNotifies) {
    AppSettings s(backend->defaults(), sched);
    std::vector<bool> seen;
    auto sub = s.autoClear.subscribe([&](const bool& v) { seen.push_back(v); });
    // After the scheduler runs, the subscription replays the current false, which becomes the
    // first entry of `seen`.
    sched.runPending();
    // Setting the unchanged false still writes the key and queues a second false, which gives the
    // sequence false, false, true checked below.
    s.autoClear.set(false);
    EXPECT_EQ(backend->reopened().boolValue("autoClear"), false); // written although unchanged
    s.autoClear.set(true);
    sched.runPending();
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(backend->reopened().boolValue("autoClear"), true);

    s.globalHotkeyCombo.set("ctrl+cmd+K");
    EXPECT_EQ(backend->reopened().string("globalHotkeyCombo"), "ctrl+cmd+K");
}

TEST_P(AppSettingsTest, LastAutoRefreshIsKeptInWholeSecondsAndNoneRemovesTheKey) {
    AppSettings s(backend->defaults(), sched);
    // That is 1'800'000'000 s plus 400 ms after the epoch. Storage drops the 400 ms, so a fresh
    // read gives exactly 1'800'000'000 s.
    const auto t =
        std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)) + 400ms;
    s.setLastAutoRefresh(t);
    EXPECT_EQ(AppSettings(backend->reopened(), sched).lastAutoRefresh(),
              std::chrono::floor<std::chrono::seconds>(t));
    // Clearing removes the key from the store instead of storing some empty value, and the live
    // getter then reports no value.
    s.setLastAutoRefresh(std::nullopt);
    EXPECT_FALSE(backend->reopened().contains("lastAutoRefresh"));
    EXPECT_FALSE(s.lastAutoRefresh().has_value());
}

// Runs each TEST_P twice, named Memory (false) and File (true).
INSTANTIATE_TEST_SUITE_P(Backends, AppSettingsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });
