#include "runtime/Plist.h"
#include "runtime/PlistShape.h"
#include "tests/support/RawBinaryPlist.h"

#include <gtest/gtest.h>

using namespace velmo::runtime;
using velmo::test::RawBinaryPlist;

namespace {

PlistNode nested(int depth) {
    PlistNode n = PlistNode::makeArray({});
    for (int i = 0; i < depth; ++i) {
        n = PlistNode::makeArray({n});
    }
    return n;
}

PlistNode sample() {
    PlistNode date;
    date.kind = PlistKind::date;
    date.date = std::chrono::sys_time<std::chrono::microseconds>(std::chrono::seconds(1700000000) +
                                                                 std::chrono::microseconds(250000));
    return PlistNode::makeDictionary({
        {"zeta", PlistNode::makeBoolean(true)},
        {"alpha", PlistNode::makeInteger(-1)},
        {"real", PlistNode::makeReal(2.5)},
        {"text", PlistNode::makeString("héllo")},
        {"bytes", PlistNode::makeData({0, 1, 255})},
        {"when", date},
        {"ref", PlistNode::makeUid(7)},
        {"list", PlistNode::makeArray({PlistNode::makeInteger(1), PlistNode::makeString("b")})},
    });
}

TEST(PlistTree, BinaryKeepsEveryKindKeyOrderAndUids) {
    const auto back = parsePlistTree(binaryPlist(sample()), 1 << 20);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());
    EXPECT_EQ(back->keys.front(), "zeta"); // file order, not sorted
    ASSERT_TRUE(back->find("alpha"));
    EXPECT_EQ(back->find("alpha")->integer, -1);
    EXPECT_EQ(back->find("missing"), nullptr);
}

TEST(PlistTree, XmlWritesUidsAsCfUidDictionaries) {
    const auto back = parsePlistTree(xmlPlist(sample()), 1 << 20);
    ASSERT_TRUE(back);
    const auto* ref = back->find("ref");
    ASSERT_TRUE(ref);
    EXPECT_EQ(*ref, PlistNode::makeDictionary({{"CF$UID", PlistNode::makeInteger(7)}}));
}

TEST(PlistTree, DepthAndNodeLimitsGiveNothing) {
    EXPECT_TRUE(parsePlistTree(binaryPlist(nested(64)), 1 << 20));
    EXPECT_FALSE(parsePlistTree(binaryPlist(nested(65)), 1 << 20));

    std::vector<PlistNode> members(99, PlistNode::makeInteger(1));
    const auto list = binaryPlist(PlistNode::makeArray(members));
    EXPECT_TRUE(parsePlistTree(list, 1 << 20, {.maxDepth = 64, .maxNodes = 100}));
    EXPECT_FALSE(parsePlistTree(list, 1 << 20, {.maxDepth = 64, .maxNodes = 99}));
    EXPECT_FALSE(parsePlistTree(list, list.size() - 1));
}

TEST(PlistTree, StringHoldingNulGivesNothing) {
    const std::string head = R"(<?xml version="1.0"?><plist version="1.0"><array><string>)";
    const std::string tail = "</string></array></plist>";
    EXPECT_TRUE(parsePlistTree(head + "a&#65;b" + tail, 1 << 20));
    EXPECT_FALSE(parsePlistTree(head + "a&#0;b" + tail, 1 << 20));
}

// libplist copies a shared object once per reference and nests by recursion; these shapes
// would take it minutes or overflow its stack, so they are refused before it sees them.
TEST(PlistTree, ShapesLibplistCannotBearAreRefusedUpFront) {
    RawBinaryPlist doubling;
    auto top = doubling.addString("leaf");
    for (int i = 0; i < 40; ++i) {
        top = doubling.addArray({top, top});
    }
    EXPECT_FALSE(plistShapeWithin(doubling.bytes(top)));
    EXPECT_FALSE(parsePlist(doubling.bytes(top)));

    RawBinaryPlist chain;
    chain.addArray({});
    for (std::size_t i = 1; i < 100000; ++i) {
        chain.addArray({i - 1});
    }
    EXPECT_FALSE(parsePlist(chain.bytes(99999)));

    RawBinaryPlist cycle;
    const auto self = cycle.addArray({});
    cycle.setArray(self, {self});
    EXPECT_FALSE(parsePlist(cycle.bytes(self)));

    std::string deepXml = R"(<?xml version="1.0"?><plist version="1.0">)";
    for (int i = 0; i < 100000; ++i) {
        deepXml += "<array>";
    }
    EXPECT_FALSE(parsePlist(deepXml));

    // libplist asserts (and so aborts) when a dictionary key holding NUL is read back.
    RawBinaryPlist nulKey;
    const auto key = nulKey.addString(std::string("a\0b", 3));
    const auto value = nulKey.addInteger(1);
    EXPECT_FALSE(parsePlist(nulKey.bytes(nulKey.addDictionary({key}, {value}))));
    EXPECT_FALSE(parsePlist("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a&#x00;b"
                            "</key><true/></dict></plist>"));

    std::string wideXml = R"(<?xml version="1.0"?><plist version="1.0"><array>)";
    for (int i = 0; i < 1000; ++i) {
        wideXml += "<true/>";
    }
    wideXml += "</array></plist>";
    EXPECT_TRUE(plistShapeWithin(wideXml, {.maxNodes = 1002, .maxDepth = 512}));
    EXPECT_FALSE(plistShapeWithin(wideXml, {.maxNodes = 1001, .maxDepth = 512}));
}

TEST(PlistTree, SharedObjectsWithinTheBudgetStillParse) {
    RawBinaryPlist shared;
    auto top = shared.addString("leaf");
    for (int i = 0; i < 8; ++i) {
        top = shared.addArray({top, top});
    }
    const auto tree = parsePlistTree(shared.bytes(top), 1 << 20, {.maxDepth = 64, .maxNodes = 600});
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->items.size(), 2u);
    EXPECT_EQ(tree->items[0], tree->items[1]);

    std::string xml = R"(<?xml version="1.0"?><plist version="1.0">)";
    for (int i = 0; i < 60; ++i) {
        xml += "<array><array/>";
    }
    for (int i = 0; i < 60; ++i) {
        xml += "</array>";
    }
    EXPECT_TRUE(parsePlistTree(xml + "</plist>", 1 << 20));
}

} // namespace
