#include "protocol/OlderCopies.h"
#include "protocol/Constants.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmo::protocol {
namespace {

TEST(OlderCopies, EveryCopyHasANameOfItsOwnThatNoScanReadsAsAnEntry) {
    EXPECT_EQ(oldCopyNameOf("notes-sync.desktop"), "notes-sync.desktop.velmo-old")
        << "the first keeps the name older copies always had";
    EXPECT_EQ(oldCopyNameOf("x.service", 2), "x.service.velmo-old.2");
    EXPECT_EQ(oldCopyNameOf("x.service", kMaxOlderCopies), "x.service.velmo-old.99");
    std::set<std::string> names;
    for (int number = 1; number <= kMaxOlderCopies; ++number) {
        const std::string name = oldCopyNameOf("a@b.service", number);
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(entryOfOldCopy(name), "a@b.service") << name;
        EXPECT_FALSE(name.ends_with(".service") || name.ends_with(kDisabledSuffix) ||
                     name.ends_with(kRemovedSuffix))
            << name << " would read as an entry, or as one set aside";
    }

    struct Case {
        std::string name;
        std::optional<std::string> entry;
    };
    const Case cases[] = {
        {"x.desktop.velmo-old", "x.desktop"},
        {"x.desktop.velmo-old.2", "x.desktop"},
        {"x.desktop.velmo-old.100", "x.desktop"}, // numbered by hand, past the last
        {"x.desktop.velmo-old.0", "x.desktop"},
        {"x.desktop.velmo-disabled.velmo-old", "x.desktop.velmo-disabled"},
        {"x.desktop.velmo-old.velmo-old.3", "x.desktop.velmo-old"},
        {"x.desktop", std::nullopt},
        {"x.desktop.velmo-disabled", std::nullopt},
        {"x.desktop.velmo-old.", std::nullopt},
        {"x.desktop.velmo-old.2a", std::nullopt},
        {"x.desktop.velmo-old-2", std::nullopt},
        {"x.desktop.velmo-older", std::nullopt},
        {"x.velmo-old.desktop", std::nullopt},
        {"x.desktop.velmo-old.2.desktop", std::nullopt},
        {".velmo-old", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entryOfOldCopy(c.name), c.entry) << c.name;
        EXPECT_EQ(isOldCopyName(c.name), c.entry.has_value()) << c.name;
    }
}

// A folder as the look of one side sees it, by older-copy number; every other number is free.
using Kept = std::map<int, KeptName>;

Kept allTaken() {
    Kept kept;
    for (int number = 1; number <= kMaxOlderCopies; ++number) {
        kept[number] = KeptName::otherContent;
    }
    return kept;
}

TEST(OlderCopies, ACopyInTheWayIsReplacedOnlyWhenItsContentIsKeptAndElseTakesTheFirstFreeName) {
    using enum CopyInTheWay;
    Kept fullButOne = allTaken();
    fullButOne.erase(57);
    Kept fullWithSame = allTaken();
    fullWithSame[kMaxOlderCopies] = KeptName::sameContent;
    struct Case {
        const char* name;
        std::optional<bool> destinationSame;
        Kept kept;
        std::optional<int> firstFree;
        CopyInTheWay plan;
    };
    const Case cases[] = {
        {"nothing in the way", std::nullopt, {}, 1, none},
        {"the same content", true, {{1, KeptName::otherContent}}, 2, replaceSame},
        {"a first older copy", false, {}, 1, setOlderAside},
        {"beside one kept", false, {{1, KeptName::otherContent}}, 2, setOlderAside},
        {"beside several kept",
         false,
         {{1, KeptName::otherContent}, {2, KeptName::otherContent}},
         3,
         setOlderAside},
        {"in a gap left by hand", false, {{2, KeptName::otherContent}}, 1, setOlderAside},
        {"its content kept already, past a gap",
         false,
         {{1, KeptName::otherContent}, {3, KeptName::sameContent}},
         2,
         replaceSame},
        {"one name left", false, fullButOne, 57, setOlderAside},
        {"its content kept under the last name", false, fullWithSame, std::nullopt, replaceSame},
        {"every name taken", false, allTaken(), std::nullopt, refuse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> looked;
        const auto found = findOlderCopies("x.desktop", [&](const std::string& name) {
            looked.push_back(name);
            const auto it = c.kept.find(static_cast<int>(looked.size()));
            return it == c.kept.end() ? KeptName::free : it->second;
        });
        ASSERT_FALSE(found.unreadable);
        EXPECT_EQ(looked.front(), "x.desktop.velmo-old");
        EXPECT_EQ(looked.back(), oldCopyNameOf("x.desktop", static_cast<int>(looked.size())))
            << "in order, from the first";
        EXPECT_EQ(found.firstFree, c.firstFree);
        EXPECT_EQ(planForCopyInTheWay(c.destinationSame, found), c.plan);
    }

    // Nothing is decided past a name that could not be looked at.
    int looks = 0;
    const auto unreadable = findOlderCopies("x.desktop", [&](const std::string&) {
        return ++looks == 3 ? KeptName::unreadable : KeptName::free;
    });
    EXPECT_EQ(unreadable.unreadable, "x.desktop.velmo-old.3");
    EXPECT_EQ(looks, 3);
    EXPECT_FALSE(unreadable.firstFree);
    EXPECT_EQ(planForCopyInTheWay(false, unreadable), refuse);
}

// The rename never replaces: a name taken since it was looked at, or taken all along, passes to
// the next number; any other failure ends it there.
TEST(OlderCopies, KeepingACopyTakesTheFirstNameStillFree) {
    struct Case {
        const char* name;
        std::set<std::string> taken;
        int failWith; // for any name not taken
        KeptAs expected;
        int tries;
    };
    std::set<std::string> all;
    for (int number = 1; number <= kMaxOlderCopies; ++number) {
        all.insert(oldCopyNameOf("x.desktop", number));
    }
    const Case cases[] = {
        {"the first", {}, 0, {"x.desktop.velmo-old", 0}, 1},
        {"past names taken",
         {"x.desktop.velmo-old", "x.desktop.velmo-old.2"},
         0,
         {"x.desktop.velmo-old.3", 0},
         3},
        {"the system refuses", {"x.desktop.velmo-old"}, EROFS, {"", EROFS}, 2},
        {"every name taken", all, 0, {"", EEXIST}, kMaxOlderCopies},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int tries = 0;
        const auto kept = keepAsOlderCopy("x.desktop", [&](const std::string& name) {
            ++tries;
            return c.taken.contains(name) ? EEXIST : c.failWith;
        });
        EXPECT_EQ(kept.name, c.expected.name);
        EXPECT_EQ(kept.error, c.expected.error);
        EXPECT_EQ(tries, c.tries);
    }
    EXPECT_EQ(olderCopiesFull("x.desktop", "/etc/xdg/autostart"),
              "/etc/xdg/autostart already keeps 99 older copies of x.desktop (x.desktop.velmo-old "
              "to x.desktop.velmo-old.99): delete those no longer needed, then try again");
}

} // namespace
} // namespace velmo::protocol
