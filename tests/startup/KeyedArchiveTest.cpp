/*
 * Tests the keyed-archive decoder on property-list trees: each archive is built with a test
 * writer, serialised as binary or XML, parsed back into a tree, opened and decoded from its root.
 * Only class names present in the ArchiveClassMap go through their builder; strings, data, UUIDs,
 * arrays, sets and dictionaries come back as plain values in std::any. Broken references, cycles,
 * excessive depth and an exhausted object budget show up as empty values rather than errors.
 */
#include "startup/KeyedArchive.h"
#include "tests/support/KeyedArchiveWriter.h"

#include <gtest/gtest.h>

using namespace velmo::startup;
using velmo::runtime::PlistNode;
using velmo::test::KeyedArchiveWriter;

namespace {

// child holds whatever the referenced object decodes to, empty when absent or refused; count is
// set only when the stored value is an integer.
struct Thing {
    std::any child;
    std::optional<std::int64_t> count;
};

// Thing is the only mapped name, so any other class, even one descended from Thing, decodes to
// nothing.
ArchiveClassMap thingMap() {
    return {{"Thing", [](ArchiveObjectReader& r) {
                 return std::any(Thing{r.decodeObject("child"), r.decodeInteger("count")});
             }}};
}

std::any decode(const KeyedArchiveWriter& w, bool xml = false, ArchiveLimits limits = {}) {
    // A failed parse or a failed open falls through to an empty std::any, the same result as a
    // root the decoder refuses.
    const auto tree = velmo::runtime::parsePlistTree(xml ? w.xml() : w.binary(), 1 << 20);
    const auto archive = tree ? KeyedArchive::open(*tree) : std::nullopt;
    // Default-constructed limits leave the decoder's own depth and object bounds in force.
    return archive ? archive->decodeRoot(thingMap(), limits) : std::any();
}

TEST(KeyedArchive, PlainTypesDecodeInBothFormats) {
    KeyedArchiveWriter w;
    const std::array<std::uint8_t, 16> id{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const auto text = w.string("text");
    const auto wrapped =
        w.object("NSMutableString", {{"NS.string", PlistNode::makeString("wrapped")}});
    const auto bytes = w.data({9, 8});
    const auto set = w.set({text, bytes});
    const auto uuid = w.uuid(id);
    w.setRoot(w.dictionary({{w.string("list"), w.array({text, wrapped, set, uuid})}}));
    // The same archive is checked in both encodings; SCOPED_TRACE names the one that failed.
    for (const bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "xml" : "binary");
        const auto root = decode(w, xml);
        const auto* dict = std::any_cast<ArchiveDictionary>(&root);
        ASSERT_TRUE(dict);
        const auto* list = std::any_cast<ArchiveArray>(dict->find("list"));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->members.size(), 4u);
        EXPECT_EQ(std::any_cast<std::string>(list->members[0]), "text");
        EXPECT_EQ(std::any_cast<std::string>(list->members[1]), "wrapped");
        const auto* s = std::any_cast<ArchiveSet>(&list->members[2]);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->members.size(), 2u);
        // Set members come back in the order given to the writer, so index 1 is the data.
        EXPECT_EQ(std::any_cast<ArchiveData>(s->members[1]), (ArchiveData{9, 8}));
        EXPECT_EQ(std::any_cast<ArchiveUuid>(list->members[3]), id);
    }
}

TEST(KeyedArchive, OnlyMappedClassNamesAreBuiltAndNeverThroughTheirAncestry) {
    KeyedArchiveWriter w;
    const auto inner = w.object("Thing", {{"count", PlistNode::makeInteger(-2)}});
    // SpecialThing lists Thing as an ancestor and MyArray lists NSArray; neither is built through
    // that ancestry, so both read as empty.
    const auto subclass = w.object("SpecialThing", {}, {"Thing", "NSObject"});
    const auto arrayLike =
        w.object("MyArray", {{"NS.objects", PlistNode::makeArray({})}}, {"NSArray", "NSObject"});
    w.setRoot(w.array({inner, subclass, arrayLike}));
    const auto root = decode(w);
    const auto* list = std::any_cast<ArchiveArray>(&root);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->members.size(), 3u);
    const auto* thing = std::any_cast<Thing>(&list->members[0]);
    ASSERT_TRUE(thing);
    EXPECT_EQ(thing->count, -2);
    // No child key was written, so decodeObject yields an empty any.
    EXPECT_FALSE(thing->child.has_value());
    EXPECT_FALSE(list->members[1].has_value());
    EXPECT_FALSE(list->members[2].has_value());
}

TEST(KeyedArchive, BrokenReferencesReadAsAbsent) {
    struct Case {
        const char* name;
        PlistNode child;
    };
    // Four ways a reference fails: a UID past the object table, UID 0 (the $null object), a
    // negative CF$UID, and a value that is not a reference at all.
    const Case cases[] = {
        {"out of range", KeyedArchiveWriter::uid(999)},
        {"the $null object", KeyedArchiveWriter::uid(0)},
        {"negative CF$UID", PlistNode::makeDictionary({{"CF$UID", PlistNode::makeInteger(-1)}})},
        {"a raw array", PlistNode::makeArray({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedArchiveWriter w;
        // count is stored as a real, which decodeInteger does not accept.
        w.setRoot(w.object("Thing", {{"child", c.child}, {"count", PlistNode::makeReal(1)}}));
        const auto root = decode(w);
        const auto* thing = std::any_cast<Thing>(&root);
        ASSERT_TRUE(thing);
        EXPECT_FALSE(thing->child.has_value());
        EXPECT_FALSE(thing->count); // a real is not an integer
    }
}

TEST(KeyedArchive, CyclesEndAndDepthAndBudgetAreBounded) {
    KeyedArchiveWriter cyclic;
    const auto self = cyclic.reserve();
    // reserve hands out an index before its object exists, so the object can refer to itself.
    cyclic.fill(self, cyclic.objectNode("Thing", {{"child", KeyedArchiveWriter::uid(self)}}));
    cyclic.setRoot(self);
    const auto root = decode(cyclic);
    const auto* thing = std::any_cast<Thing>(&root);
    ASSERT_TRUE(thing);
    EXPECT_FALSE(thing->child.has_value());

    KeyedArchiveWriter deep;
    auto ref = deep.object("Thing", {{"count", PlistNode::makeInteger(1)}});
    // 71 Things nested in all: the innermost plus 70 wrappers; levels past the limit read as
    // empty.
    for (int i = 0; i < 70; ++i) {
        ref = deep.object("Thing", {{"child", KeyedArchiveWriter::uid(ref)}});
    }
    deep.setRoot(ref);
    int reached = 0;
    for (auto node = decode(deep); const auto* t = std::any_cast<Thing>(&node); node = t->child) {
        ++reached;
    }
    EXPECT_EQ(reached, 65); // the root and 64 levels below it

    KeyedArchiveWriter shared;
    auto top = shared.string("leaf");
    // Each level is an array holding the same child twice, so decoding every reference would visit
    // 2^30 leaves; the object budget empties the whole root instead of returning part of it.
    for (int i = 0; i < 30; ++i) {
        top = shared.array({top, top});
    }
    shared.setRoot(top);
    EXPECT_FALSE(decode(shared).has_value());
    // Even with depth 64 allowed, a budget of 1000 objects runs out long before 2^30.
    EXPECT_FALSE(decode(shared, false, {.maxDepth = 64, .maxObjects = 1000}).has_value());
}

TEST(KeyedArchive, OpenRefusesWhatIsNotAnArchive) {
    const PlistNode objects = PlistNode::makeArray({PlistNode::makeString("$null")});
    const auto top = [](PlistNode root) { return PlistNode::makeDictionary({{"root", root}}); };
    // open needs a $top dictionary whose root is a UID inside $objects: UID 0 in a one-element
    // table opens, UID 1 is out of range, and a plain integer is not a UID.
    EXPECT_TRUE(KeyedArchive::open(PlistNode::makeDictionary(
        {{"$top", top(KeyedArchiveWriter::uid(0))}, {"$objects", objects}})));
    EXPECT_FALSE(KeyedArchive::open(PlistNode::makeDictionary(
        {{"$top", top(KeyedArchiveWriter::uid(1))}, {"$objects", objects}})));
    EXPECT_FALSE(KeyedArchive::open(PlistNode::makeDictionary(
        {{"$top", top(PlistNode::makeInteger(0))}, {"$objects", objects}})));
    EXPECT_FALSE(KeyedArchive::open(PlistNode::makeDictionary({{"$objects", objects}})));
    EXPECT_FALSE(KeyedArchive::open(PlistNode::makeArray({})));
}

} // namespace
