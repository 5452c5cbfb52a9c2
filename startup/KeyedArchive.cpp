/*
 * Decodes a property list in the NSKeyedArchiver layout. Objects sit in a "$objects" array and
 * point to each other by UID, and "$top"/"root" names the first one. open checks that layout. Each
 * decodeRoot call builds a fresh ArchiveDecoder, which follows references depth first. Foundation
 * collections, strings, data and UUIDs become Archive* values; other class names go to the
 * caller's map through an ArchiveObjectReader, which calls back into the same decoder. Depth and
 * object-count limits bound the work. Exceeding the object budget empties the whole result.
 */
#include "startup/KeyedArchive.h"

#include <algorithm>

namespace velmo::startup {

using runtime::PlistKind;
using runtime::PlistNode;

// One decode of one archive: the objects, the caller's classes, the path of objects being built
// (a reference back into it is a cycle) and what is left of the budget.
class ArchiveDecoder {
public:
    // One building flag per object in "$objects", indexed by UID.
    ArchiveDecoder(const PlistNode& objects, const ArchiveClassMap& classes, ArchiveLimits limits)
        : objects_(objects), classes_(classes), limits_(limits),
          building_(objects.items.size(), false) {}

    bool spent() const { return spent_; }

    // A UID is followed into "$objects". Anything else is read in place, and an inline array or
    // dictionary that is not a UID reads as empty.
    std::any decodeValue(const PlistNode& value, int depth) {
        if (const auto uid = archiveUid(value)) {
            return decodeRef(*uid, depth);
        }
        return scalar(value);
    }

    std::any decodeRef(std::uint64_t uid, int depth) {
        // Out-of-range UIDs and refs past maxDepth give an empty value without using the budget.
        if (spent_ || uid >= objects_.items.size() || depth > limits_.maxDepth) {
            return {};
        }
        // Each followed reference counts, including repeats of a shared object and references back
        // into a cycle. With maxObjects 3, the fourth one marks the decode spent, and every later
        // ref returns empty.
        if (++built_ > limits_.maxObjects) {
            spent_ = true;
            return {};
        }
        const auto index = static_cast<std::size_t>(uid);
        // A reference to an object still being built is a cycle, and it reads as empty. The flag
        // is cleared afterwards, so an object shared by two branches is decoded once for each.
        if (building_[index]) {
            return {};
        }
        const auto& object = objects_.items[index];
        // Object 0 holding "$null" is the archive's marker for a null reference.
        if (index == 0 && object.kind == PlistKind::string && object.string == "$null") {
            return {};
        }
        // Strings and numbers stored directly in "$objects" need no class.
        if (object.kind != PlistKind::dictionary) {
            return scalar(object);
        }
        building_[index] = true;
        auto out = decodeClassed(object, depth);
        building_[index] = false;
        return out;
    }

private:
    static std::any scalar(const PlistNode& value) {
        switch (value.kind) {
        case PlistKind::boolean:
            return value.boolean;
        case PlistKind::integer:
            return value.integer;
        case PlistKind::real:
            return value.real;
        case PlistKind::string:
            return value.string;
        case PlistKind::data:
            return ArchiveData(value.data);
        default:
            return {};
        }
    }

    // "$class" is a UID pointing at a class description, and the name is that description's
    // "$classname" string.
    std::optional<std::string> className(const PlistNode& object) const {
        const auto* ref = object.find("$class");
        const auto uid = ref ? archiveUid(*ref) : std::nullopt;
        if (!uid || *uid >= objects_.items.size()) {
            return std::nullopt;
        }
        const auto* name = objects_.items[static_cast<std::size_t>(*uid)].find("$classname");
        if (!name || name->kind != PlistKind::string) {
            return std::nullopt;
        }
        return name->string;
    }

    // A missing or non-array key gives no members. An item that fails to decode stays as an empty
    // value, so keys and objects keep their positions.
    std::vector<std::any> members(const PlistNode& object, std::string_view key, int depth) {
        std::vector<std::any> out;
        if (const auto* list = object.find(key); list && list->kind == PlistKind::array) {
            for (const auto& item : list->items) {
                out.push_back(decodeValue(item, depth + 1));
            }
        }
        return out;
    }

    std::any decodeClassed(const PlistNode& object, int depth) {
        const auto name = className(object);
        if (!name) {
            return {};
        }
        // Foundation types are matched before the caller's map, so the caller cannot replace them.
        if (*name == "NSArray" || *name == "NSMutableArray") {
            return ArchiveArray{members(object, "NS.objects", depth)};
        }
        if (*name == "NSSet" || *name == "NSMutableSet") {
            return ArchiveSet{members(object, "NS.objects", depth)};
        }
        if (*name == "NSDictionary" || *name == "NSMutableDictionary") {
            return dictionary(object, depth);
        }
        if (*name == "NSString" || *name == "NSMutableString") {
            const auto* s = object.find("NS.string");
            return s && s->kind == PlistKind::string ? std::any(s->string) : std::any();
        }
        if (*name == "NSData" || *name == "NSMutableData") {
            const auto* d = object.find("NS.data");
            return d && d->kind == PlistKind::data ? std::any(ArchiveData(d->data)) : std::any();
        }
        if (*name == "NSUUID") {
            return uuid(object);
        }
        const auto mapped = classes_.find(*name);
        if (mapped == classes_.end()) {
            return {};
        }
        // The reader lets the caller's builder pull fields by key. Fields are decoded one level
        // deeper and share this decoder's budget.
        ArchiveObjectReader reader(*this, object, depth);
        return mapped->second(reader);
    }

    std::any dictionary(const PlistNode& object, int depth) {
        auto keys = members(object, "NS.keys", depth);
        auto values = members(object, "NS.objects", depth);
        // Keys and values are paired by position, and unequal counts reject the whole dictionary.
        if (keys.size() != values.size()) {
            return {};
        }
        ArchiveDictionary out;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            out.entries.emplace_back(std::move(keys[i]), std::move(values[i]));
        }
        return out;
    }

    static std::any uuid(const PlistNode& object) {
        const auto* bytes = object.find("NS.uuidbytes");
        // Anything but exactly 16 bytes is not a UUID.
        if (!bytes || bytes->kind != PlistKind::data || bytes->data.size() != 16) {
            return {};
        }
        ArchiveUuid out{};
        std::copy(bytes->data.begin(), bytes->data.end(), out.begin());
        return out;
    }

    const PlistNode& objects_;
    const ArchiveClassMap& classes_;
    ArchiveLimits limits_;
    std::vector<bool> building_;
    std::size_t built_ = 0;
    bool spent_ = false;
};

const std::any* ArchiveDictionary::find(std::string_view key) const {
    // Linear search that skips non-string keys. With duplicate keys, the first one wins.
    for (const auto& [k, v] : entries) {
        if (const auto* s = std::any_cast<std::string>(&k); s && *s == key) {
            return &v;
        }
    }
    return nullptr;
}

std::any ArchiveObjectReader::decodeObject(std::string_view key) {
    const auto* value = object_.find(key);
    return value ? decoder_.decodeValue(*value, depth_ + 1) : std::any();
}

std::optional<std::int64_t> ArchiveObjectReader::decodeInteger(std::string_view key) {
    const auto value = decodeObject(key);
    // Only an integer value counts. A real or a boolean under the key gives nullopt.
    if (const auto* i = std::any_cast<std::int64_t>(&value)) {
        return *i;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> archiveUid(const PlistNode& value) {
    if (value.kind == PlistKind::uid) {
        return value.uid;
    }
    // XML has no UID type: libplist reads {"CF$UID": n} back as a plain dictionary.
    if (value.kind == PlistKind::dictionary && value.keys.size() == 1 &&
        value.keys.front() == "CF$UID" && value.items.front().kind == PlistKind::integer &&
        value.items.front().integer >= 0) {
        return static_cast<std::uint64_t>(value.items.front().integer);
    }
    return std::nullopt;
}

std::optional<KeyedArchive> KeyedArchive::open(PlistNode plist) {
    const auto* objects = plist.find("$objects");
    const auto* top = plist.find("$top");
    const auto* root = top ? top->find("root") : nullptr;
    constexpr auto kNone = ~std::uint64_t{0};
    // A missing "$top" or "root", or a root that is not a UID, becomes kNone, and the range check
    // below rejects it.
    const std::uint64_t index = root ? archiveUid(*root).value_or(kNone) : kNone;
    if (!objects || objects->kind != PlistKind::array || index >= objects->items.size()) {
        return std::nullopt;
    }
    return KeyedArchive(std::move(plist), index);
}

std::any KeyedArchive::decodeRoot(const ArchiveClassMap& classes, ArchiveLimits limits) const {
    // Dereferencing is sound here because open accepted only archives that have an array under
    // "$objects". A fresh decoder gives each call its own budget and cycle flags.
    ArchiveDecoder decoder(*plist_.find("$objects"), classes, limits);
    auto root = decoder.decodeRef(root_, 0);
    return decoder.spent() ? std::any() : root;
}

} // namespace velmo::startup
