/*
 * Tests BTMFileParser::parse, which turns a background-items store (a keyed-archive property list)
 * into Containers. Each Container holds an identifier, an app path, an enabled flag and helper
 * paths. Stores are built with BtmStoreBuilder or KeyedArchiveWriter and passed in through a
 * BTMFileAccess made of a readability check and a size-capped read. Bookmarks are resolved by
 * FakeResolver, except in the golden test. The cases cover how the election value sets the enabled
 * flag and which unresolved entries are dropped. They also check that array and set stores agree,
 * that misshapen or damaged files give an empty result, and that unreadable, special or oversized
 * files are not parsed.
 */
#include "startup/BTMFileParser.h"
#include "startup/Bookmark.h"
#include "tests/support/BookmarkWriter.h"
#include "tests/support/BtmStoreBuilder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

using namespace velmo::startup;
using namespace velmo::test;
using velmo::runtime::PlistNode;

namespace {

using Container = BTMFileParser::Container;

// Bookmarks name paths below "/apps"; those listed in `present` exist.
class FakeResolver final : public BookmarkResolver {
public:
    // Only paths listed here resolve, so a bookmark to any other name acts like a missing file.
    explicit FakeResolver(std::vector<std::string> present) : present_(std::move(present)) {}
    std::optional<std::string> resolve(std::string_view bookmark) const override {
        auto path = bookmarkTargetPath(bookmark);
        // The bookmark is decoded to its target path, then kept only if that path is in the list.
        if (path && std::find(present_.begin(), present_.end(), *path) != present_.end()) {
            return path;
        }
        return std::nullopt;
    }

private:
    std::vector<std::string> present_;
};

// Builds a bookmark to "/apps/<name>".
std::string mark(const std::string& name) {
    return makeBookmark({"apps", name});
}

// "gone" and "gone2" are left out on purpose so that their bookmarks fail to resolve.
const FakeResolver kResolver({"/apps/A", "/apps/B", "/apps/helper", "/apps/helper2"});

// Every file counts as readable. The read returns nothing when the bytes exceed the cap the parser
// asks for, so the cap applies to in-memory input too.
std::vector<Container> parseBytes(const std::string& bytes) {
    const BTMFileAccess access{[](const std::string&) { return true; },
                               [&](const std::string&, std::size_t max) {
                                   return bytes.size() <= max ? std::optional(bytes) : std::nullopt;
                               }};
    return BTMFileParser::parse("/store.btm", kResolver, access);
}

// Sets have no order, so results are compared as multisets.
std::vector<Container> sorted(std::vector<Container> v) {
    // Sorting on all compared fields gives a fixed order, so two results with the same containers
    // compare equal whatever order the set gave.
    std::sort(v.begin(), v.end(), [](const Container& a, const Container& b) {
        return std::tie(a.appURL, a.internalURLs, a.isEnabled) <
               std::tie(b.appURL, b.internalURLs, b.isEnabled);
    });
    return v;
}

TEST(BTMFileParser, StoresToContainers) {
    // A fixed, non-empty identifier for the cases that need one.
    const std::array<std::uint8_t, 16> id{7};
    // A container with only its own bookmark to A, so the election value is the only thing that
    // varies.
    const auto withElection = [](std::optional<std::int64_t> e) {
        return BtmContainerPlan{std::nullopt, mark("A"), std::nullopt, e};
    };
    struct Case {
        const char* name;
        std::vector<BtmContainerPlan> store;
        std::vector<Container> expected;
    };
    // Only election 0 or a missing election gives an enabled container. A container whose own
    // bookmark fails still counts if any item resolves, with unresolved and bookmark-less items
    // dropped. A container where nothing resolves, or which has neither a bookmark nor items,
    // gives nothing.
    const Case cases[] = {
        {"election 0", {withElection(0)}, {{std::nullopt, "/apps/A", true, {}}}},
        {"election 1", {withElection(1)}, {{std::nullopt, "/apps/A", false, {}}}},
        {"election 2", {withElection(2)}, {{std::nullopt, "/apps/A", false, {}}}},
        {"election -1", {withElection(-1)}, {{std::nullopt, "/apps/A", false, {}}}},
        {"election missing", {withElection(std::nullopt)}, {{std::nullopt, "/apps/A", true, {}}}},
        {"own bookmark fails, an item resolves",
         {{id, mark("gone"), std::vector<BtmItemPlan>{{mark("gone2")}, {mark("helper")}, {}}, 0}},
         {{id, std::nullopt, true, {"/apps/helper"}}}},
        {"nothing resolves",
         {{id, mark("gone"), std::vector<BtmItemPlan>{{mark("gone2")}}, 0}, withElection(3)},
         {{std::nullopt, "/apps/A", false, {}}}},
        {"no bookmark and no items", {{id, std::nullopt, std::nullopt, 0}}, {}},
        {"app and helpers",
         {{std::nullopt, mark("B"), std::vector<BtmItemPlan>{{mark("helper")}, {mark("helper2")}},
           0}},
         {{std::nullopt, "/apps/B", true, {"/apps/helper", "/apps/helper2"}}}},
    };
    for (const auto& c : cases) {
        // Each case is run four times: as an array and as a set, each written as binary and as
        // XML.
        for (const auto collection : {ContainerCollection::array, ContainerCollection::set}) {
            for (const auto format : {PlistFormat::binary, PlistFormat::xml}) {
                SCOPED_TRACE(std::string(c.name) +
                             (collection == ContainerCollection::set ? " / set" : " / array") +
                             (format == PlistFormat::xml ? " / xml" : " / binary"));
                BtmStoreBuilder store(collection);
                for (const auto& plan : c.store) {
                    store.add(plan);
                }
                auto got = parseBytes(store.bytes(format));
                // Helper order is not asserted, so it is sorted before comparing.
                for (auto& container : got) {
                    std::sort(container.internalURLs.begin(), container.internalURLs.end());
                }
                EXPECT_EQ(sorted(got), sorted(c.expected));
            }
        }
    }
}

// The same three plans stored both ways must give the same multiset. Only the array keeps its
// order, so the third container, A with election 1, is still last.
TEST(BTMFileParser, ArrayAndSetGiveTheSameContainers) {
    const std::vector<BtmContainerPlan> plans{
        {std::nullopt, mark("A"), std::nullopt, 0},
        {std::nullopt, mark("B"), std::vector<BtmItemPlan>{{mark("helper")}}, 2},
        {std::nullopt, mark("A"), std::nullopt, 1},
    };
    BtmStoreBuilder array(ContainerCollection::array);
    BtmStoreBuilder set(ContainerCollection::set);
    for (const auto& s : plans) {
        array.add(s);
        set.add(s);
    }
    const auto fromArray = parseBytes(array.bytes());
    EXPECT_EQ(fromArray.size(), 3u);
    EXPECT_EQ(fromArray[2].appURL, "/apps/A"); // an array keeps its order
    EXPECT_FALSE(fromArray[2].isEnabled);
    EXPECT_EQ(sorted(fromArray), sorted(parseBytes(set.bytes())));
}

// Stores that are archives, but not of the expected shape.
TEST(BTMFileParser, MisshapenStoresGiveNothing) {
    // Wraps whatever root the case builds into a binary keyed archive.
    const auto withRoot =
        [](const std::function<KeyedArchiveWriter::Ref(KeyedArchiveWriter&)>& makeRoot) {
            KeyedArchiveWriter w;
            w.setRoot(makeRoot(w));
            return w.binary();
        };
    const auto container = [](KeyedArchiveWriter& w) {
        return BtmStoreBuilder::containerObject(w, {std::nullopt, mark("A"), std::nullopt, 0});
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The archives are well formed but have the wrong shape. The backgroundItems object must be of
    // class BackgroundItems itself, not merely list it as an ancestor. allContainers must not be a
    // dictionary, and references that form a cycle must still let parsing end.
    const Case cases[] = {
        {"empty root dictionary", withRoot([](auto& w) { return w.dictionary({}); })},
        {"root is an array", withRoot([&](auto& w) { return w.array({container(w)}); })},
        {"backgroundItems of another class", withRoot([&](auto& w) {
             const auto other =
                 w.object("BackgroundItemsV2", {{"allContainers", w.uid(w.array({container(w)}))}},
                          {"BackgroundItems", "NSObject"});
             return w.dictionary({{w.string("backgroundItems"), other}});
         })},
        {"allContainers a dictionary", withRoot([&](auto& w) {
             const auto all = w.dictionary({{w.string("x"), container(w)}});
             const auto items = w.object("BackgroundItems", {{"allContainers", w.uid(all)}});
             return w.dictionary({{w.string("backgroundItems"), items}});
         })},
        {"containers refer in a cycle", withRoot([&](auto& w) {
             // reserve hands out a slot before its content exists, so the array can refer to
             // itself and to the object that points to it.
             const auto all = w.reserve();
             const auto items = w.object("BackgroundItems", {{"allContainers", w.uid(all)}});
             w.fill(all, w.objectNode(
                             "NSArray",
                             {{"NS.objects", PlistNode::makeArray({w.uid(all), w.uid(items)})}}));
             return w.dictionary({{w.string("backgroundItems"), items}});
         })},
        {"internalItems as an array", withRoot([&](auto& w) {
             const auto item = w.object(
                 "BackgroundItem",
                 {{"bookmark", w.uid(BtmStoreBuilder::bookmarkObject(w, mark("helper")))}});
             const auto c =
                 w.object("BackgroundItemContainer", {{"internalItems", w.uid(w.array({item}))}});
             const auto items =
                 w.object("BackgroundItems", {{"allContainers", w.uid(w.array({c}))}});
             return w.dictionary({{w.string("backgroundItems"), items}});
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseBytes(c.bytes), std::vector<Container>{});
    }
}

// The untouched store must parse, which shows that the later empty results come from the damage
// and not from the store itself.
TEST(BTMFileParser, BrokenFilesGiveNothing) {
    BtmStoreBuilder store;
    store.add({std::nullopt, mark("A"), std::nullopt, 0});
    const auto good = store.bytes();
    ASSERT_EQ(parseBytes(good).size(), 1u);
    // Truncations at one byte short, half, 8 bytes and 0 bytes must each give an empty result.
    for (std::size_t keep : {good.size() - 1, good.size() / 2, std::size_t{8}, std::size_t{0}}) {
        EXPECT_EQ(parseBytes(truncated(good, keep)), std::vector<Container>{}) << keep;
    }
    EXPECT_EQ(parseBytes("garbage that is no property list"), std::vector<Container>{});
    auto flipped = good;
    // Flips bits in every seventh byte from offset 8 onward; the result is not checked, only that
    // the call returns.
    for (std::size_t i = 8; i < flipped.size(); i += 7) {
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    }
    parseBytes(flipped); // anything but a crash
}

// When the readability check fails, the read callback must never run.
TEST(BTMFileParser, UnreadableFilesAreNotReadAndBigOnesNotParsed) {
    int reads = 0;
    const BTMFileAccess unreadable{[](const std::string&) { return false; },
                                   [&](const std::string&, std::size_t) {
                                       ++reads;
                                       return std::optional<std::string>();
                                   }};
    EXPECT_EQ(BTMFileParser::parse("/store.btm", kResolver, unreadable), std::vector<Container>{});
    EXPECT_EQ(reads, 0);

    TempDir dir;
    // With the default file access, a missing file and a FIFO both give an empty result.
    EXPECT_EQ(BTMFileParser::parse(dir.file("missing.btm"), kResolver), std::vector<Container>{});
    const auto fifo = dir.file("fifo.btm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(BTMFileParser::parse(fifo, kResolver), std::vector<Container>{});

    std::size_t askedMax = 0;
    const BTMFileAccess capped{[](const std::string&) { return true; },
                               [&](const std::string&, std::size_t max) {
                                   askedMax = max;
                                   return std::optional<std::string>();
                               }};
    BTMFileParser::parse("/store.btm", kResolver, capped);
    // 32 << 20 is 33,554,432 bytes, so the parser asks for at most 32 MiB.
    EXPECT_EQ(askedMax, std::size_t{32} << 20);
}

// Written by Python's plistlib with bookmark bytes of its own (make_golden.py), so a fault
// shared by libplist's writer and reader cannot hide here.
TEST(BTMFileParser, GoldenStoreFromAnIndependentWriter) {
    // PathBookmarkResolver checks the real file system, which is why the fixture's bookmarks point
    // at /usr.
    const std::string golden = std::string(VELMO_FIXTURES) + "/startup/backgrounditems.btm";
    const auto got = BTMFileParser::parse(golden, PathBookmarkResolver());
    ArchiveUuid id{};
    for (std::size_t i = 0; i < id.size(); ++i) {
        // Identifier bytes 0x10 through 0x1F, in order.
        id[i] = static_cast<std::uint8_t>(0x10 + i);
    }
    // One container has the identifier, the app path and the enabled flag. The other has only a
    // helper path and is disabled.
    const std::vector<Container> expected{
        {id, "/usr", true, {"/usr"}},
        {std::nullopt, std::nullopt, false, {"/usr"}},
    };
    EXPECT_EQ(sorted(got), sorted(expected));
}

} // namespace
