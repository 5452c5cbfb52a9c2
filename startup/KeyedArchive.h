#pragma once

#include "runtime/Plist.h"

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo::startup {

// The plain values a keyed archive yields, each carried in a std::any; an empty std::any is
// "absent". Scalars come as bool, std::int64_t, double and std::string.
using ArchiveData = std::vector<std::uint8_t>;
using ArchiveUuid = std::array<std::uint8_t, 16>;
struct ArchiveArray {
    std::vector<std::any> members;
};
// A set keeps the archive's order, which means nothing: compare sets as multisets.
struct ArchiveSet {
    std::vector<std::any> members;
};
struct ArchiveDictionary {
    std::vector<std::pair<std::any, std::any>> entries;
    // The value under a string key; nullptr when there is none.
    const std::any* find(std::string_view key) const;
};

class ArchiveDecoder;

// What a class decoder reads its object's keys through.
class ArchiveObjectReader {
public:
    ArchiveObjectReader(ArchiveDecoder& decoder, const runtime::PlistNode& object, int depth)
        : decoder_(decoder), object_(object), depth_(depth) {}

    // The object or value under `key`; absent when missing, of a class nobody mapped, part of a
    // cycle or nested too deep.
    std::any decodeObject(std::string_view key);
    // An integer stored under `key`, inline or referenced; nullopt otherwise.
    std::optional<std::int64_t> decodeInteger(std::string_view key);

private:
    ArchiveDecoder& decoder_;
    const runtime::PlistNode& object_;
    int depth_;
};

// Builds the caller's own value for an object of one class.
using ArchiveClassDecoder = std::function<std::any(ArchiveObjectReader&)>;
// Class names, exactly as "$classname" spells them, to their decoders. No other class is built
// beyond the plain ones (arrays, sets, dictionaries, strings, data, UUIDs): an object whose own
// class is not listed is absent, whatever its "$classes" chain says it derives from.
using ArchiveClassMap = std::map<std::string, ArchiveClassDecoder, std::less<>>;

struct ArchiveLimits {
    int maxDepth = 64;
    // Objects built in one decode, counting every reference: a shared object costs each time.
    std::size_t maxObjects = std::size_t{1} << 16;
};

// A keyed archive: a property list {"$top": {"root": UID}, "$objects": [...]} whose objects
// refer to each other by UID (in XML written as {"CF$UID": n}), index 0 being "$null".
class KeyedArchive {
public:
    // nullopt when the list is not shaped like an archive.
    static std::optional<KeyedArchive> open(runtime::PlistNode plist);

    // The root object; absent when it cannot be built or the decode ran out of budget.
    std::any decodeRoot(const ArchiveClassMap& classes, ArchiveLimits limits = {}) const;

private:
    KeyedArchive(runtime::PlistNode plist, std::uint64_t root)
        : plist_(std::move(plist)), root_(root) {}

    runtime::PlistNode plist_;
    std::uint64_t root_ = 0;
};

// The object index a value refers to, if it is a reference.
std::optional<std::uint64_t> archiveUid(const runtime::PlistNode& value);

} // namespace velmo::startup
