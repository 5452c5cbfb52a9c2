/*
 * Checks the pure text helpers behind a startup-item row: age, status, detail, spoken summaries,
 * button accessibility, confirmations and callout texts. Each test builds an item with named(),
 * sets only the fields its case needs, and compares a helper's output with a fixed string. Every
 * age-dependent helper is measured from the same fixed kNow, so results never depend on the clock.
 * Most tests are case tables, so pinning a new boundary takes one more row.
 */
#include "startup/views/StartupRowTexts.h"

#include <gtest/gtest.h>

namespace velmo::startup {
namespace {

using namespace std::chrono_literals;
using Footprint = StartupItem::Footprint;

// A fixed instant: 2025-03-04 05:06:07 UTC.
const runtime::WallTime kNow = runtime::WallTime(std::chrono::seconds(1'741'064'767));

// Gives every item the same id, description and plistURL, so only the fields a test sets differ.
// The id is built before name is moved into displayName, because name would be moved-from
// afterwards.
StartupItem named(std::string name) {
    StartupItem i;
    i.id = "com.example." + name;
    i.displayName = std::move(name);
    i.description = "Keeps things ready.";
    i.plistURL = "/home/u/.config/autostart/x.desktop";
    return i;
}

// The table pins each unit's edges. Under one day reads "added today", 30 days switches to months
// and 365 days to years. For example, 59 days 23 hours is still "1 month old" and 60 days is "2
// months old". Zero or negative ages give no text at all.
TEST(StartupRowTextsTest, AgeAtItsBoundaries) {
    struct Case {
        std::chrono::seconds ago;
        std::optional<const char*> text;
    };
    constexpr auto day = 86'400s;
    const Case cases[] = {
        {10h, "added today"},         {day - 1s, "added today"},       {day, "1 day old"},
        {day + 23h, "1 day old"},     {2 * day, "2 days old"},         {29 * day, "29 days old"},
        {30 * day, "1 month old"},    {59 * day + 23h, "1 month old"}, {60 * day, "2 months old"},
        {362 * day, "12 months old"}, {365 * day, "1 year old"},       {729 * day, "1 year old"},
        {730 * day, "2 years old"},   {3650 * day, "10 years old"},    {1s, "added today"},
        {0s, std::nullopt},  // created this very instant
        {-5s, std::nullopt}, // a creation date in the future
    };
    for (const auto& c : cases) {
        StartupItem i = named("Acme");
        // A negative ago puts firstSeenAt after kNow, which models a creation date in the future.
        i.firstSeenAt = kNow - c.ago;
        const auto age = ageText(i, kNow);
        // Tags any failure with the case's offset in seconds, so the failing row can be found.
        SCOPED_TRACE(c.ago.count());
        // Checked as an assertion so *age is never read when it is empty; a mismatch ends the
        // whole test, not just this case.
        ASSERT_EQ(age.has_value(), c.text.has_value());
        if (age) {
            EXPECT_EQ(*age, QString::fromUtf8(*c.text));
        }
    }
    // An item whose firstSeenAt is left as named() leaves it also has no age text.
    EXPECT_FALSE(ageText(named("Acme"), kNow).has_value());
}

// Disabled wins whatever the footprint or running state. For enabled items the footprint picks the
// text, and a light footprint splits on whether the item is running: "Small and quiet" if so,
// "Idle" if not.
TEST(StartupRowTextsTest, StatusFollowsEnabledThenFootprint) {
    struct Case {
        bool enabled;
        Footprint footprint;
        bool running;
        const char* text;
    };
    const Case cases[] = {
        {false, Footprint::heavy, true, "Disabled"},
        {false, Footprint::light, false, "Disabled"},
        {true, Footprint::heavy, true, "Using a lot of power"},
        {true, Footprint::medium, true, "Using some power"},
        {true, Footprint::light, true, "Small and quiet"},
        {true, Footprint::light, false, "Idle"},
    };
    for (const auto& c : cases) {
        StartupItem i = named("Acme");
        i.isEnabled = c.enabled;
        i.footprint = c.footprint;
        i.isRunning = c.running;
        EXPECT_EQ(statusText(i), QString::fromUtf8(c.text));
    }
}

// The detail reads source phrase, then age when known, then "by" installer. A lowercase "you"
// installer is dropped after "You installed this", but "You" is still named. An empty or missing
// installer, or a future creation date, adds nothing.
TEST(StartupRowTextsTest, DetailNamesSourceAgeAndInstaller) {
    struct Case {
        StartupItem::Source source;
        std::optional<std::string> installer;
        std::optional<std::chrono::seconds> ago;
        const char* text;
    };
    const Case cases[] = {
        {StartupItem::Source::autoInstalled, "Acme", 3 * 86'400s,
         "Hidden install, 3 days old, by Acme"},
        {StartupItem::Source::userLinked, "you", 3 * 86'400s, "You installed this, 3 days old"},
        {StartupItem::Source::userLinked, "You", std::nullopt, "You installed this, by You"},
        {StartupItem::Source::autoInstalled, "", std::nullopt, "Hidden install"},
        {StartupItem::Source::autoInstalled, std::nullopt, -60s, "Hidden install"},
        {StartupItem::Source::autoInstalled, "Acme", std::nullopt, "Hidden install, by Acme"},
    };
    for (const auto& c : cases) {
        StartupItem i = named("Thing");
        i.source = c.source;
        i.installerName = c.installer;
        // Without an offset, firstSeenAt stays as named() left it, so no age appears in the
        // detail.
        if (c.ago) {
            i.firstSeenAt = kNow - *c.ago;
        }
        EXPECT_EQ(detailText(i, kNow), QString::fromUtf8(c.text));
    }
}

TEST(StartupRowTextsTest, SpokenSummaryOfTheRow) {
    StartupItem i = named("Acme Sync");
    i.isNewSinceLastVisit = true;
    i.isEnabled = false;
    i.installerName = "Acme";
    i.firstSeenAt = kNow - 2h;
    // The status summary is the status text followed by the detail, joined with ", ".
    EXPECT_EQ(statusSummary(i, kNow),
              QStringLiteral("Disabled, Hidden install, added today, by Acme"));
    // Sentences are joined with ". ", so the description's own trailing period shows up as "..".
    EXPECT_EQ(accessibilitySummary(i, kNow),
              QStringLiteral("Acme Sync. new since your last visit. disabled. Keeps things ready.. "
                             "Disabled, Hidden install, added today, by Acme"));

    // A leftover says only that, whatever else is set.
    i.isLeftover = true;
    // The single leftover flag replaces both the "new" and the "disabled" flags.
    EXPECT_EQ(accessibilitySummary(i, kNow),
              QStringLiteral("Acme Sync. leftover, safe to remove. Keeps things ready.. Disabled, "
                             "Hidden install, added today, by Acme"));
}

TEST(StartupRowTextsTest, ButtonsNameTheItemAndSayWhatTheyDo) {
    // Only running gets a bundle id. paused and leftover are copies of it and keep that id, yet
    // quit is still unavailable for them.
    StartupItem running = named("Zoom");
    running.runningAppBundleID = "us.zoom.xos";
    StartupItem idle = named("Zoom");
    StartupItem managed = named("Zoom");
    // Without a plistURL the item counts as system-managed, so Disable opens System Settings and
    // gets a tooltip.
    managed.plistURL.reset();
    StartupItem paused = running;
    paused.isEnabled = false;
    StartupItem leftover = running;
    leftover.isLeftover = true;

    struct Case {
        RowAction action;
        const StartupItem* item;
        AccessibleTexts texts;
    };
    const Case cases[] = {
        {RowAction::remove,
         &leftover,
         {"Remove Zoom", "", "Deletes this leftover login item. You can undo for a few seconds."}},
        {RowAction::disable,
         &running,
         {"Disable Zoom", "", "Stops Zoom launching at login. You can re-enable any time."}},
        {RowAction::disable,
         &managed,
         {"Disable Zoom", "", "Opens System Settings, where you can turn this off."}},
        {RowAction::enable, &paused, {"Enable Zoom", "", "Lets Zoom launch at login again."}},
        {RowAction::quit,
         &running,
         {"Quit Zoom", "available",
          "Closes Zoom now. It can still launch later if it stays enabled."}},
        {RowAction::quit, &idle, {"Quit Zoom", "unavailable, app is not running", ""}},
        // Paused or a leftover: nothing to quit, even with its app running.
        {RowAction::quit, &paused, {"Quit Zoom", "unavailable, app is not running", ""}},
        {RowAction::quit, &leftover, {"Quit Zoom", "unavailable, app is not running", ""}},
    };
    for (const auto& c : cases) {
        // Streams the expected name so a failure shows which case broke.
        EXPECT_EQ(buttonAccessibility(c.action, *c.item), c.texts) << c.texts.name.toStdString();
    }
    EXPECT_TRUE(isQuitActive(running));
    EXPECT_FALSE(isQuitActive(idle));
    EXPECT_FALSE(isQuitActive(paused));
    EXPECT_FALSE(isQuitActive(leftover));
    EXPECT_EQ(disableTooltip(managed),
              QStringLiteral("Managed by the system. Click to open System Settings."));
    EXPECT_FALSE(disableTooltip(running).has_value());
    // With false, quit's help text explains that there is nothing running to quit.
    EXPECT_EQ(helpText(RowAction::quit, false),
              QStringLiteral("Nothing to quit - this app isn't currently running."));
}

// All three actions share one message; only the title and the confirm word follow the action.
TEST(StartupRowTextsTest, ConfirmationsAskAboutTheItem) {
    const StartupItem i = named("Dropbox");
    const QString message = QStringLiteral(
        "This app might be doing something important. You can turn it back on any time.");
    EXPECT_EQ(confirmationTexts(RowAction::remove, i),
              (ConfirmationTexts{"Remove Dropbox?", message, "Remove"}));
    EXPECT_EQ(confirmationTexts(RowAction::disable, i),
              (ConfirmationTexts{"Disable Dropbox?", message, "Disable"}));
    EXPECT_EQ(confirmationTexts(RowAction::quit, i),
              (ConfirmationTexts{"Quit Dropbox?", message, "Quit"}));
}

// Running at 5.0% CPU or more gives the hard-working headline whatever the memory. Otherwise 400
// MB or more gives the holding headline, and anything below that gets the share headline. An item
// that is not running ignores even 50% CPU.
TEST(StartupRowTextsTest, CalloutHeadlineAtItsThresholds) {
    const QString hard = QStringLiteral("This one is working hard even when you're not using it.");
    const QString holding = QStringLiteral("This one is holding a lot in the background.");
    const QString share = QStringLiteral("This one is using more than its share.");
    struct Case {
        bool running;
        double cpu, memory;
        const QString* headline;
    };
    const Case cases[] = {
        {true, 5.0, 0, &hard},      {true, 5.0, 900, &hard},    {true, 4.9, 400.0, &holding},
        {true, 4.9, 399.9, &share}, {false, 50, 399.9, &share}, {false, 50, 400.0, &holding},
    };
    for (const auto& c : cases) {
        StartupItem i = named("Docker Desktop");
        i.isRunning = c.running;
        i.cpuPercent = c.cpu;
        i.memoryMB = c.memory;
        EXPECT_EQ(calloutHeadline(i), *c.headline) << c.cpu << " " << c.memory;
    }
    // The body repeats the item's display name inside its fixed wording.
    EXPECT_EQ(calloutBody(named("Docker Desktop")),
              QStringLiteral("You can safely pause it. Docker Desktop will still open when you "
                             "need it, just without waking up in the background."));
}

} // namespace
} // namespace velmo::startup
