/*
 * Tests the listing's pure functions over a fixed list of five items, with no widgets.
 * groupedItems splits the matches into flagged, leftover and rest sections. isSearching and
 * trimmedQuery decide what counts as a query. showsSortHint picks which section header carries the
 * hint, and the text builders make the banner, count and footnote strings. The item helper fills
 * in id, name, description, footprint, leftover flag and installer, and ids flattens a section
 * into its ids so a whole section compares in one expectation.
 */
#include "startup/views/StartupListing.h"

#include <gtest/gtest.h>

namespace velmo::startup {
namespace {

using Footprint = StartupItem::Footprint;

// By default the item is light, not leftover and has no installer, like "agent" below, which lands
// in the rest section.
StartupItem item(std::string id, std::string name, std::string description = "Runs quietly.",
                 Footprint footprint = Footprint::light, bool leftover = false,
                 std::optional<std::string> installer = std::nullopt) {
    StartupItem i;
    i.id = std::move(id);
    i.displayName = std::move(name);
    i.description = std::move(description);
    i.footprint = footprint;
    i.isLeftover = leftover;
    i.installerName = std::move(installer);
    return i;
}

std::vector<std::string> ids(const std::vector<StartupItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) {
        out.push_back(i.id);
    }
    return out;
}

// In the service's order: the screen never sorts.
const std::vector<StartupItem> kItems{
    item("dropbox", "Dropbox", "Keeps your Dropbox folder in sync.", Footprint::heavy),
    item("gone", "OldSync", "Checks for updates quietly in the background.", Footprint::heavy,
         true),
    item("zoom", "zoom", "Stays ready so you can join meetings quickly.", Footprint::medium),
    item("agent", "Helper", "Runs quietly in the background.", Footprint::light, false, "Acme"),
    item("cafe", "Café Notes", "Keeps notes.", Footprint::heavy),
};

TEST(StartupListingTest, SearchMatchesNameDescriptionOrInstallerIgnoringCase) {
    struct Case {
        const char* query;
        std::vector<std::string> flagged;
        std::vector<std::string> leftovers;
        std::vector<std::string> rest;
    };
    // Traced for a blank query: dropbox and cafe are heavy, so they are flagged. gone is heavy but
    // a leftover, so it goes to leftovers. zoom is medium and agent is light, so both fall in
    // rest. Every section keeps the order of kItems.
    const Case cases[] = {
        // Blank queries filter nothing; a heavy leftover is listed as a leftover.
        {"", {"dropbox", "cafe"}, {"gone"}, {"zoom", "agent"}},
        {"   \t ", {"dropbox", "cafe"}, {"gone"}, {"zoom", "agent"}},
        {"\u00a0\u2003", {"dropbox", "cafe"}, {"gone"}, {"zoom", "agent"}},
        // Capitals find a lower-case name; spaces round the query do not count.
        {"  ZOOM ", {}, {}, {"zoom"}},
        // Only the installer names Acme.
        {"acme", {}, {}, {"agent"}},
        // Descriptions match too, in every section (and "OldSync" by its name).
        {"sync", {"dropbox"}, {"gone"}, {}},
        {"quietly", {}, {"gone"}, {"agent"}},
        // Accents are not folded.
        {"cafe", {}, {}, {}},
        {"CAFÉ", {"cafe"}, {}, {}},
        // A line break is not trimmed, so it is searched for and found nowhere.
        {"\nzoom", {}, {}, {}},
        {"nothing like this", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Each query is decoded from UTF-8, so the accented and special-space cases reach
        // groupedItems as the characters written.
        const auto groups = groupedItems(kItems, QString::fromUtf8(c.query));
        EXPECT_EQ(ids(groups.flagged), c.flagged);
        EXPECT_EQ(ids(groups.leftovers), c.leftovers);
        EXPECT_EQ(ids(groups.rest), c.rest);
    }
}

TEST(StartupListingTest, SearchingMeansSomethingBesidesHorizontalSpace) {
    EXPECT_FALSE(isSearching(QString()));
    // Non-breaking and ideographic spaces count as blank, like tab and space. A newline or the
    // line separator does not, so either one makes a search.
    EXPECT_FALSE(isSearching(QStringLiteral(" \t\u00a0\u3000")));
    EXPECT_TRUE(isSearching(QStringLiteral(" a ")));
    EXPECT_TRUE(isSearching(QStringLiteral("\n")));
    EXPECT_TRUE(isSearching(QStringLiteral("\u2028")));
    // Trimming strips that same horizontal space from both ends and keeps the inner space.
    EXPECT_EQ(trimmedQuery(QStringLiteral("\t Dropbox box \u00a0")), QStringLiteral("Dropbox box"));
}

TEST(StartupListingTest, OnlyTheFirstSectionOnScreenCarriesTheSortHint) {
    const GroupedItems all = groupedItems(kItems, {});
    const GroupedItems noHeavy = groupedItems(kItems, QStringLiteral("quietly"));
    const GroupedItems restOnly = groupedItems(kItems, QStringLiteral("acme"));
    struct Case {
        const GroupedItems* groups;
        bool flagged, leftovers, rest;
    };
    // A section shows the hint when every section above it is empty, whether or not it has items
    // itself. "quietly" matches only gone and agent, so flagged and leftovers both say true.
    // "acme" matches only agent, so all three say true. Flagged always says true.
    const Case cases[] = {
        {&all, true, false, false},
        {&noHeavy, true, true, false},
        {&restOnly, true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(showsSortHint(StartupSection::flagged, *c.groups), c.flagged);
        EXPECT_EQ(showsSortHint(StartupSection::leftovers, *c.groups), c.leftovers);
        EXPECT_EQ(showsSortHint(StartupSection::rest, *c.groups), c.rest);
    }
    EXPECT_EQ(sectionTitle(StartupSection::flagged), QStringLiteral("Worth a look"));
    EXPECT_EQ(sectionTitle(StartupSection::leftovers), QStringLiteral("Leftover · safe to remove"));
    EXPECT_EQ(sectionTitle(StartupSection::rest),
              QStringLiteral("Light footprint · no action needed"));
}

TEST(StartupListingTest, BannerTextsCountTheirItems) {
    // The visible action label never changes with the count. Only the title and the spoken label
    // carry the number and its singular or plural form.
    EXPECT_EQ(
        leftoverBannerTexts(1),
        (BannerTexts{QStringLiteral("1 leftover app"),
                     QStringLiteral("From software you've already removed. Safe to clean up."),
                     QStringLiteral("Remove all"), QStringLiteral("Remove all 1 leftover app")}));
    EXPECT_EQ(leftoverBannerTexts(3).title, QStringLiteral("3 leftover apps"));
    EXPECT_EQ(leftoverBannerTexts(3).actionAccessibilityLabel,
              QStringLiteral("Remove all 3 leftover apps"));
    EXPECT_EQ(updaterBannerTexts(3),
              (BannerTexts{QStringLiteral("3 updaters running"),
                           QStringLiteral("Most apps update fine without these. You can turn them "
                                          "back on later."),
                           QStringLiteral("Pause all"), QStringLiteral("Pause all 3 updaters")}));
    EXPECT_EQ(updaterBannerTexts(1).title, QStringLiteral("1 updater running"));
    EXPECT_EQ(updaterBannerTexts(1).actionAccessibilityLabel,
              QStringLiteral("Pause all 1 updater"));
}

TEST(StartupListingTest, CountLabel) {
    struct Case {
        int total, leftover;
        const char* text;
    };
    // The total alone decides between "app" and "apps". The leftover part never takes a plural,
    // and a count of zero or below leaves it out, as with -2.
    const Case cases[] = {
        {0, 0, "0 apps"},
        {1, 0, "1 app"},
        {5, 0, "5 apps"},
        {5, 1, "5 apps, 1 leftover"},
        {5, 3, "5 apps, 3 leftover"},
        {5, -2, "5 apps"},
        {1, 1, "1 app, 1 leftover"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countLabel(c.total, c.leftover), QString::fromUtf8(c.text))
            << c.total << "/" << c.leftover;
    }
}

TEST(StartupListingTest, FixedTextsSpeakOfThisPlatform) {
    // The footnote keeps "apps" even for one, and the test pins that exact text. For 12, only the
    // leading words and the number are checked.
    EXPECT_EQ(hiddenSystemFootnote(1),
              QStringLiteral("Velmo hides 1 apps that the system runs for itself. They're safe and "
                             "you shouldn't turn them off."));
    EXPECT_EQ(hiddenSystemFootnote(12).left(15), QStringLiteral("Velmo hides 12 "));
    EXPECT_EQ(scanningText(), QStringLiteral("Looking for apps running on your computer…"));
    EXPECT_EQ(emptyText(), QStringLiteral("Nothing unusual is running in the background. Your "
                                          "computer is in good shape."));
}

} // namespace
} // namespace velmo::startup
