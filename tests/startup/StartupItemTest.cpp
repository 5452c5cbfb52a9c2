/*
 * Checks the catalogue that StartupItem::knownAppInfo consults, the rules that turn resource use
 * and start flags into a footprint and a timing, the exact strings footprints round-trip through,
 * and that equality and hashing of StartupItem see every field. Each test calls free functions or
 * static members directly, with no service or scan. The cases are plain tables looped over, and a
 * SCOPED_TRACE or a streamed index names the row that failed.
 */
#include "startup/StartupItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace velmo::startup;
using Footprint = StartupItem::Footprint;
using Timing = StartupItem::Timing;

namespace {

// A row matches by bundle-ID prefix, with no dot needed after it: the id that only starts with a
// row's prefix plus an extra letter still gets that row. When no row matches, the given name is
// kept and the description comes from words in the label: an updater, a login helper, a sync
// daemon, a push helper, or else the generic text. With no bundle ID, a label that starts like a
// catalogued id still falls through to the generic text.
TEST(KnownAppCatalogue, LookupTable) {
    struct Case {
        std::optional<std::string> bundleID;
        const char* label;
        const char* name;
        KnownAppInfo expected;
    };
    const Case cases[] = {
        {"com.adobe.AdobeCreativeCloud.helper",
         "x",
         "x",
         {"Adobe Creative Cloud", "Keeps Adobe apps up to date and signs you in automatically.",
          false}},
        {"com.adobe.reader",
         "x",
         "x",
         {"Adobe", "Keeps Adobe apps up to date in the background.", false}},
        {"com.adobeX",
         "x",
         "x",
         {"Adobe", "Keeps Adobe apps up to date in the background.", false}},
        {"com.notion.calendar.helper",
         "x",
         "x",
         {"Notion Calendar", "Watches your calendar so Notion can remind you of events.", false}},
        {"com.google.Keystone.Agent",
         "x",
         "x",
         {"Google Chrome Updater", "Updates Google Chrome quietly in the background.", false}},
        {"com.google.keystone.agent",
         "x",
         "x",
         {"Google Chrome Updater", "Updates Google Chrome quietly in the background.", false}},
        {"COM.SPOTIFY.CLIENT",
         "COM.SPOTIFY.CLIENT",
         "Spotify?",
         {"Spotify?", "Runs quietly in the background.", false}},
        {"com.spotify.client",
         "x",
         "x",
         {"Spotify", "Opens with your computer so music plays instantly when you want it.", false}},
        {"com.teamviewer.service",
         "x",
         "x",
         {"TeamViewer", "Lets other trusted people connect to this computer.", false}},
        {"com.macpaw.CleanMyMac.Updater",
         "x",
         "x",
         {"CleanMyMac Updater", "Checks for updates to CleanMyMac quietly in the background.",
          false}},
        {"net.shinyfrog.bear",
         "x",
         "x",
         {"Bear", "Stays ready so your notes are always a click away.", false}},
        {std::nullopt,
         "com.adobe.acc",
         "Given",
         {"Given", "Runs quietly in the background.", false}},
        {"org.example",
         "com.example.SyncUpdater",
         "Given",
         {"Given", "Checks for updates quietly in the background.", false}},
        {"org.example",
         "com.example.LaunchAtLoginHelper",
         "Given",
         {"Given", "Opens with your computer so it's ready when you are.", false}},
        {"org.example",
         "com.example.agent",
         "Given",
         {"Given", "Runs quietly in the background.", false}},
        {"org.example",
         "org.example.sync-daemon",
         "Given",
         {"Given", "Keeps files or settings in sync in the background.", false}},
        {"org.example",
         "org.example.PushHelper",
         "Given",
         {"Given", "Listens for new notifications in the background.", false}},
        {"org.example",
         "org.example.Tool.Update",
         "Given",
         {"Given", "Checks for updates quietly in the background.", false}},
    };
    for (const auto& c : cases) {
        // A missing bundle ID shows as "(none)", so each failure names its row.
        SCOPED_TRACE(c.bundleID.value_or("(none)") + " / " + c.label);
        EXPECT_EQ(StartupItem::knownAppInfo(c.bundleID, c.label, c.name), c.expected);
    }
}

// The label equals the id and the name passed in is "given", so a catalogue name in the result
// proves the id itself matched a row.
TEST(KnownAppCatalogue, LinuxIdsPointAtTheirRowsOnlyWhenNoPrefixMatches) {
    const std::pair<const char*, const char*> cases[] = {
        {"spotify", "Spotify"},
        {"com.spotify.Client", "Spotify"},
        {"dropbox", "Dropbox"},
        {"discord", "Discord"},
        {"com.discordapp.Discord", "Discord"},
        {"slack", "Slack"},
        {"com.slack.Slack", "Slack"},
        {"code", "VS Code"},
        {"1password", "1Password"},
        {"com.bitwarden.desktop", "Bitwarden"},
    };
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(StartupItem::knownAppInfo(std::string(id), id, "given").name, name) << id;
    }
    // The confirmation flag comes from the matched row even when the label and name are empty.
    EXPECT_TRUE(StartupItem::knownAppInfo(std::string("dropbox"), "", "").requiresConfirmation);
    EXPECT_TRUE(StartupItem::knownAppInfo(std::string("1password"), "", "").requiresConfirmation);
    // Exact ids only: a longer id or another case is no match.
    EXPECT_EQ(StartupItem::knownAppInfo(std::string("spotify-launcher"), "", "given").name,
              "given");
    EXPECT_EQ(StartupItem::knownAppInfo(std::string("Slack"), "", "given").name, "given");
    EXPECT_EQ(StartupItem::knownAppInfo(std::string("code-oss"), "", "given").name, "given");
}

// Fixes the catalogue's size, the position of a few prefixes, and which rows need confirmation, so
// any insertion or reordering shows up here.
TEST(KnownAppCatalogue, SixtyFourRowsWithTheirOwnPrefixesAndConfirmations) {
    const auto rows = knownAppRows();
    ASSERT_EQ(rows.size(), 64u);
    EXPECT_EQ(rows[0].prefix, "com.spotify.client");
    EXPECT_EQ(rows[37].prefix, "net.shinyfrog.bear");
    EXPECT_EQ(rows[63].prefix, "com.ledger.live");
    std::set<std::string_view> prefixes;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // n is the 1-based row number, the same numbering that linuxAppIds rows use, which the
        // loop at the end keeps within 1..64.
        const int n = static_cast<int>(i) + 1;
        // Fourteen rows need confirmation: 3–8, 4–3 excluded, that is rows 3 to 8, 40 to 43 and 55
        // to 58.
        const bool confirms = (n >= 3 && n <= 8) || (n >= 40 && n <= 43) || (n >= 55 && n <= 58);
        EXPECT_EQ(rows[i].requiresConfirmation, confirms) << n;
        // insert().second is false on a repeated prefix, so each prefix must be unique.
        EXPECT_TRUE(prefixes.insert(rows[i].prefix).second) << n;
        // Each row is reached through its own prefix unless an earlier one covers it.
        const auto info = StartupItem::knownAppInfo(std::string(rows[i].prefix), "", "");
        EXPECT_EQ(info.requiresConfirmation, rows[i].requiresConfirmation) << n;
        EXPECT_EQ(info.name, rows[i].name) << n;
        // Descriptions are checked through the lookup result, not the raw row, and neither phrase
        // may appear in any of them.
        EXPECT_EQ(info.description.find("your Mac"), std::string::npos) << n;
        EXPECT_EQ(info.description.find("this Mac"), std::string::npos) << n;
    }
    for (const auto& id : linuxAppIds()) {
        ASSERT_GE(id.row, 1);
        ASSERT_LE(id.row, 64);
    }
}

// The cases show heavy from 5.0 % CPU or 400 MB, medium from 1.0 % or 150 MB, and light below
// that, with each bound inclusive (5.0 is heavy, 4.99 is medium). Whenever any of the three flags
// is false, the result is light even at 50 % and 1000 MB.
TEST(StartupItemRules, FootprintBoundaries) {
    struct Case {
        FootprintInputs in;
        Footprint expected;
    };
    const Case cases[] = {
        {{true, true, true, 5.0, 0}, Footprint::heavy},
        {{true, true, true, 0, 400.0}, Footprint::heavy},
        {{true, true, true, 4.99, 399.9}, Footprint::medium},
        {{true, true, true, 1.0, 0}, Footprint::medium},
        {{true, true, true, 0, 150.0}, Footprint::medium},
        {{true, true, true, 0.99, 149.9}, Footprint::light},
        {{true, true, false, 50, 1000}, Footprint::light},
        {{true, false, true, 50, 1000}, Footprint::light},
        {{false, true, true, 50, 1000}, Footprint::light},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(footprintFor(c.in), c.expected) << c.in.cpuPercent << " " << c.in.memoryMB;
    }
    // The first flag alone gives startsWithMac. Otherwise the second gives runningNow, and with
    // neither the result is onDemand.
    EXPECT_EQ(timingFor(true, true), Timing::startsWithMac);
    EXPECT_EQ(timingFor(true, false), Timing::startsWithMac);
    EXPECT_EQ(timingFor(false, true), Timing::runningNow);
    EXPECT_EQ(timingFor(false, false), Timing::onDemand);
    // Footprints are ordered light < medium < heavy, so they can be compared to rank items.
    EXPECT_LT(Footprint::light, Footprint::medium);
    EXPECT_LT(Footprint::medium, Footprint::heavy);
}

// Parsing does no trimming or case folding: only the exact strings toString produces come back as
// values, and anything else is nullopt.
TEST(StartupItemRules, FootprintStringsAreExact) {
    for (const auto f : {Footprint::light, Footprint::medium, Footprint::heavy}) {
        EXPECT_EQ(StartupItem::footprintFromString(StartupItem::toString(f)), f);
    }
    for (const char* bad : {"Light", "HEAVY", "", "medium ", "huge"}) {
        EXPECT_EQ(StartupItem::footprintFromString(bad), std::nullopt) << bad;
    }
}

// Every one of the twenty fields takes part in equality and in the hash.
TEST(StartupItemRules, EqualityAndHashCoverEveryField) {
    StartupItem base;
    base.id = "id";
    // Each lambda changes exactly one field away from its value in base.
    const std::function<void(StartupItem&)> changes[] = {
        [](auto& i) { i.id = "other"; },
        [](auto& i) { i.bundleID = "b"; },
        [](auto& i) { i.displayName = "n"; },
        [](auto& i) { i.description = "d"; },
        [](auto& i) { i.appURL = "/a"; },
        [](auto& i) { i.plistURL = "/p"; },
        [](auto& i) { i.isEnabled = !i.isEnabled; },
        [](auto& i) { i.footprint = Footprint::heavy; },
        [](auto& i) { i.isRunning = true; },
        [](auto& i) { i.cpuPercent = 1.5; },
        [](auto& i) { i.memoryMB = 2.5; },
        [](auto& i) { i.isUserWritable = true; },
        [](auto& i) { i.timing = Timing::runningNow; },
        [](auto& i) { i.source = StartupItem::Source::userLinked; },
        [](auto& i) { i.firstSeenAt = std::chrono::system_clock::time_point{}; },
        [](auto& i) { i.isLeftover = true; },
        [](auto& i) { i.isNewSinceLastVisit = true; },
        [](auto& i) { i.installerName = "you"; },
        [](auto& i) { i.runningAppBundleID = "r"; },
        [](auto& i) { i.requiresConfirmation = true; },
    };
    const std::hash<StartupItem> hash;
    // The set starts with base's hash, so every single-field change must give a hash different
    // from base's and from every other change's.
    std::set<std::size_t> hashes{hash(base)};
    for (std::size_t n = 0; n < std::size(changes); ++n) {
        StartupItem changed = base;
        changes[n](changed);
        EXPECT_NE(changed, base) << n;
        EXPECT_TRUE(hashes.insert(hash(changed)).second) << n;
        // The same change made to a fresh copy must give the same hash, so the hash depends only
        // on field values.
        StartupItem same = base;
        changes[n](same);
        EXPECT_EQ(hash(same), hash(changed)) << n;
    }
}

} // namespace
