/*
 * Tests whether updates count as configured, and how UpdaterManager schedules update checks and
 * reports their results. Each manager is built from a ManualScheduler, MemoryDefaults, an optional
 * FakeUpdateChecker, a recording Presenter and a diagnostics sink. A check starts when time
 * advances or when checkForUpdates is called. It stays open until the test calls checker.answer,
 * which lets the test finish checks one at a time. Passing no checker makes the manager
 * unconfigured.
 */
#include "shell/UpdaterManager.h"
#include "core/StateKeys.h"
#include "platform/fake/FakeUpdateChecker.h"
#include "runtime/ManualScheduler.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using velmo::platform::UpdateCheckResult;
using velmo::platform::UpdateInfo;
using velmo::shell::UpdaterManager;
using Kind = UpdateCheckResult::Kind;

namespace {

TEST(UpdateKey, EmptyOrPlaceholderKeysAreNotConfigured) {
    EXPECT_FALSE(velmo::shell::updateKeyConfigured(""));
    EXPECT_FALSE(velmo::shell::updateKeyConfigured("REPLACE_WITH_YOUR_KEY"));
    EXPECT_FALSE(velmo::shell::updateKeyConfigured("abcREPLACE_WITHdef"));
    EXPECT_TRUE(velmo::shell::updateKeyConfigured("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="));
    // A key without an https feed can never check: not configured either.
    const char* key = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
    EXPECT_TRUE(velmo::shell::updatesConfigured(key, "https://velmo.invalid/feed.json"));
    EXPECT_FALSE(velmo::shell::updatesConfigured(key, ""));
    EXPECT_FALSE(velmo::shell::updatesConfigured(key, "http://velmo.invalid/feed.json"));
    EXPECT_FALSE(velmo::shell::updatesConfigured(key, "https://"));
    EXPECT_FALSE(velmo::shell::updatesConfigured("", "https://velmo.invalid/feed.json"));
}

// Records every update shown and counts the no-update notices, so the tests can tell user-facing
// results from silent ones.
struct Presenter final : velmo::shell::UpdatePresenter {
    void showUpdate(const UpdateInfo& u) override { shown.push_back(u); }
    void showNoUpdate() override { ++noUpdate; }
    std::vector<UpdateInfo> shown;
    int noUpdate = 0;
};

class Updates : public ::testing::Test {
protected:
    // A null checker is how a manager is made unconfigured. Diagnostics are stored as "LEVEL
    // message".
    std::unique_ptr<UpdaterManager> make(bool configured) {
        return std::make_unique<UpdaterManager>(UpdaterManager::Dependencies{
            sched, defaults, configured ? &checker : nullptr, &presenter,
            [this](std::string_view level, std::string_view message) {
                diagnostics.push_back(std::string(level) + " " + std::string(message));
            }});
    }

    velmo::runtime::ManualScheduler sched;
    velmo::runtime::MemoryDefaults defaults;
    velmo::platform::FakeUpdateChecker checker;
    Presenter presenter;
    std::vector<std::string> diagnostics;
};

// Neither a user request nor three hours of timers may reach the checker.
TEST_F(Updates, NotConfiguredNeverChecks) {
    defaults.set(velmo::core::kHasCompletedOnboardingKey, true);
    auto manager = make(false);
    EXPECT_FALSE(manager->isConfigured());
    manager->checkForUpdates();
    sched.advance(3h);
    EXPECT_EQ(checker.checks, 0);
}

// Without onboarding no check runs at 10 s, and the first check comes at the hour. Background
// up-to-date answers show nothing. Once onboarding is set, a new manager checks 10 s after
// creation. The first manager's next hourly check (at 3 h) is not reached, so the count is 3.
TEST_F(Updates, TheBackgroundCheckWaitsForOnboardingButTheHourlyOneDoesNot) {
    auto manager = make(true);
    sched.advance(10s);
    EXPECT_EQ(checker.checks, 0);
    sched.advance(3600s - 10s);
    EXPECT_EQ(checker.checks, 1);
    checker.answer({Kind::upToDate, std::nullopt, {}});
    sched.advance(3600s);
    EXPECT_EQ(checker.checks, 2);
    checker.answer({Kind::upToDate, std::nullopt, {}});
    EXPECT_EQ(presenter.noUpdate, 0); // nobody asked: nothing to say

    defaults.set(velmo::core::kHasCompletedOnboardingKey, true);
    auto onboarded = make(true);
    sched.advance(9s);
    EXPECT_EQ(checker.checks, 2);
    sched.advance(1s);
    EXPECT_EQ(checker.checks, 3);
    checker.answer({Kind::upToDate, std::nullopt, {}});
}

// A failed check publishes its message as lastUpdateError, stamps lastUpdateCheck with the wall
// clock and logs one WARN line. A later successful user check clears the error, moves the stamp to
// t0 + 5 s, shows "no update" once and logs nothing new.
TEST_F(Updates, AFailureIsPublishedAndLoggedAndASuccessClearsIt) {
    auto manager = make(true);
    // A fixed wall time, so the stored check time can be compared exactly.
    const auto t0 = std::chrono::system_clock::time_point(std::chrono::seconds(1'900'000'000));
    sched.setWallNow(t0);
    manager->checkForUpdates();
    checker.answer({Kind::failed, std::nullopt, "update feed signature is not valid"});
    EXPECT_EQ(manager->lastUpdateError.get(), "update feed signature is not valid");
    EXPECT_EQ(manager->lastUpdateCheck.get(), t0);
    EXPECT_EQ(diagnostics, (std::vector<std::string>{
                               "WARN Update check failed: update feed signature is not valid"}));
    EXPECT_EQ(presenter.noUpdate, 0);

    sched.setWallNow(t0 + 5s);
    manager->checkForUpdates();
    checker.answer({Kind::upToDate, std::nullopt, {}});
    EXPECT_EQ(manager->lastUpdateError.get(), std::nullopt);
    EXPECT_EQ(manager->lastUpdateCheck.get(), t0 + 5s);
    EXPECT_EQ(presenter.noUpdate, 1);
    EXPECT_EQ(diagnostics.size(), 1u);
}

// The background check starts at 10 s. The user's request joins it, so only one check runs, and
// the release found is shown once with no no-update notice.
TEST_F(Updates, ANewerReleaseIsShownWhoeverStartedTheCheck) {
    defaults.set(velmo::core::kHasCompletedOnboardingKey, true);
    auto manager = make(true);
    const UpdateInfo release{"1.4.0", "Faster rings.", "https://velmo.invalid/1.4.0"};
    sched.advance(10s);
    // A user check while the background one runs joins it instead of starting another.
    manager->checkForUpdates();
    EXPECT_EQ(checker.checks, 1);
    checker.answer({Kind::updateAvailable, release, {}});
    EXPECT_EQ(presenter.shown, (std::vector<UpdateInfo>{release}));
    EXPECT_EQ(presenter.noUpdate, 0);
}

// Three hourly checks that find the same release show it once. An explicit check shows it again,
// and an hourly check that finds a newer version shows that one.
TEST_F(Updates, TheHourlyCheckOffersAReleaseOnceButTheUserCanAskAgain) {
    auto manager = make(true);
    const UpdateInfo release{"1.4.0", "Faster rings.", "https://velmo.invalid/1.4.0"};
    for (int hour = 1; hour <= 3; ++hour) {
        sched.advance(3600s);
        checker.answer({Kind::updateAvailable, release, {}});
    }
    EXPECT_EQ(presenter.shown.size(), 1u);
    manager->checkForUpdates();
    checker.answer({Kind::updateAvailable, release, {}});
    EXPECT_EQ(presenter.shown.size(), 2u);
    const UpdateInfo newer{"1.5.0", "More.", "https://velmo.invalid/1.5.0"};
    sched.advance(3600s);
    checker.answer({Kind::updateAvailable, newer, {}});
    EXPECT_EQ(presenter.shown.back(), newer);
}

} // namespace
