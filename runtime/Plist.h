#pragma once

#include "runtime/DefaultsValue.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <plist/plist.h>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::runtime {

// Owns a plist_t (the C API; libplist's C++ wrapper leaks).
struct PlistDeleter {
    void operator()(plist_t p) const {
        if (p) {
            plist_free(p);
        }
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Seconds between the Unix epoch and the property-list epoch (2001-01-01).
inline constexpr std::int64_t kPlistEpochOffset = 978307200;

// Parses an XML or binary property list; nullptr when it is not one. Input over `maxBytes` is
// refused before parsing.
PlistPtr parsePlist(std::string_view bytes, std::size_t maxBytes = 16 * 1024 * 1024);

// Converts a node to a defaults value. Nodes deeper than `maxDepth`, keys and UIDs give nullopt.
std::optional<DefaultsValue> fromPlist(plist_t node, int maxDepth = 64);
PlistPtr toPlist(const DefaultsValue& value);

// XML text of a node.
std::string plistToXml(plist_t node);

// The kinds of value a property list holds; `uid` is a keyed archive's object reference.
enum class PlistKind { null, boolean, integer, real, string, data, date, uid, array, dictionary };

// A property list read into our own values, UIDs kept (the defaults values above cannot hold
// them). Only the field of the node's kind is set. Dates keep the file's microseconds.
struct PlistNode {
    PlistKind kind = PlistKind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    double real = 0;
    std::string string;
    std::vector<std::uint8_t> data;
    std::chrono::sys_time<std::chrono::microseconds> date{};
    std::uint64_t uid = 0;
    // An array's members, or a dictionary's values in file order, each under keys[i].
    std::vector<PlistNode> items;
    std::vector<std::string> keys;

    bool operator==(const PlistNode&) const = default;

    // The value under `key` of a dictionary (the first, should a key repeat); nullptr otherwise.
    const PlistNode* find(std::string_view key) const;

    static PlistNode makeBoolean(bool b);
    static PlistNode makeInteger(std::int64_t i);
    static PlistNode makeReal(double d);
    static PlistNode makeString(std::string s);
    static PlistNode makeData(std::vector<std::uint8_t> d);
    static PlistNode makeUid(std::uint64_t u);
    static PlistNode makeArray(std::vector<PlistNode> members);
    static PlistNode makeDictionary(std::vector<std::pair<std::string, PlistNode>> entries);
};

// Bounds on reading a tree. Deeper nesting or more nodes than this gives nothing at all.
struct PlistTreeLimits {
    int maxDepth = 64;
    std::size_t maxNodes = std::size_t{1} << 18;
};

// Reads a node and everything below it. nullopt past the limits or for a string holding NUL.
std::optional<PlistNode> plistTree(plist_t node, PlistTreeLimits limits = {});
// Parses bytes (at most `maxBytes`) and reads the tree.
std::optional<PlistNode> parsePlistTree(std::string_view bytes, std::size_t maxBytes,
                                        PlistTreeLimits limits = {});

// The tree written as a binary or an XML list. Strings are written up to a NUL.
std::string binaryPlist(const PlistNode& node);
std::string xmlPlist(const PlistNode& node);

} // namespace velmo::runtime
