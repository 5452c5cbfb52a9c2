#include "runtime/Plist.h"

#include "runtime/PlistShape.h"

#include <cstdlib>
#include <cstring>

namespace velmo::runtime {

PlistPtr parsePlist(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.empty() || bytes.size() > maxBytes) {
        return nullptr;
    }
    if (!plistShapeWithin(bytes)) {
        return nullptr;
    }
    plist_t out = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &out);
    return PlistPtr(out);
}

namespace {

// Every value is built straight inside the optional: a DefaultsValue moved out of a temporary
// makes g++ 12 at -O3 lose track of which alternative the variant holds and warn that the
// others may be read uninitialised.
template <class T> std::optional<DefaultsValue> value(T&& v) {
    return std::optional<DefaultsValue>(std::in_place, std::forward<T>(v));
}

std::optional<DefaultsValue> arrayFrom(plist_t node, int maxDepth) {
    DefaultsArray out;
    const auto n = plist_array_get_size(node);
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        auto item = fromPlist(plist_array_get_item(node, i), maxDepth - 1);
        if (!item) {
            return std::nullopt;
        }
        out.push_back(std::move(*item));
    }
    return value(std::move(out));
}

std::optional<DefaultsValue> dictionaryFrom(plist_t node, int maxDepth) {
    DefaultsDictionary out;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    while (it) {
        char* key = nullptr;
        plist_t val = nullptr;
        plist_dict_next_item(node, it, &key, &val);
        if (!val) {
            std::free(key);
            break;
        }
        auto item = fromPlist(val, maxDepth - 1);
        if (key && item) {
            out.emplace(key, std::move(*item));
        }
        std::free(key);
        if (!item) {
            std::free(it);
            return std::nullopt;
        }
    }
    std::free(it);
    return value(std::move(out));
}

std::optional<DefaultsValue> stringFrom(plist_t node) {
    // Read by pointer and length: libplist asserts (and so aborts the app) on a string whose
    // length and strlen differ. A string holding NUL cannot be kept as written.
    std::uint64_t len = 0;
    const char* p = plist_get_string_ptr(node, &len);
    if (p == nullptr || std::memchr(p, '\0', len) != nullptr) {
        return std::nullopt;
    }
    return value(std::string(p, len));
}

} // namespace

std::optional<DefaultsValue> fromPlist(plist_t node, int maxDepth) {
    if (!node || maxDepth < 0) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return value(b != 0);
    }
    case PLIST_UINT: {
        // libplist 2.2 has no signed integers; negative values round-trip through the cast.
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return value(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return value(d);
    }
    case PLIST_STRING:
        return stringFrom(node);
    case PLIST_DATE: {
        std::int32_t sec = 0;
        std::int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return value(DefaultsDate(std::chrono::seconds(sec + kPlistEpochOffset)));
    }
    case PLIST_DATA: {
        std::uint64_t len = 0;
        const auto* p = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &len));
        return value(p ? DefaultsData(p, p + len) : DefaultsData());
    }
    case PLIST_ARRAY:
        return arrayFrom(node, maxDepth);
    case PLIST_DICT:
        return dictionaryFrom(node, maxDepth);
    default:
        return std::nullopt;
    }
}

PlistPtr toPlist(const DefaultsValue& value) {
    struct Visitor {
        plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
        plist_t operator()(std::int64_t i) const {
            return plist_new_uint(static_cast<std::uint64_t>(i));
        }
        plist_t operator()(double d) const { return plist_new_real(d); }
        plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
        plist_t operator()(const DefaultsDate& d) const {
            const auto sec = d.time_since_epoch().count() - kPlistEpochOffset;
            return plist_new_date(static_cast<std::int32_t>(sec), 0);
        }
        plist_t operator()(const DefaultsData& d) const {
            return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
        }
        plist_t operator()(const DefaultsArray& a) const {
            plist_t arr = plist_new_array();
            for (const auto& item : a) {
                plist_array_append_item(arr, toPlist(item).release());
            }
            return arr;
        }
        plist_t operator()(const DefaultsDictionary& m) const {
            plist_t dict = plist_new_dict();
            for (const auto& [k, v] : m) {
                plist_dict_set_item(dict, k.c_str(), toPlist(v).release());
            }
            return dict;
        }
    };
    return PlistPtr(std::visit(Visitor{}, value.value));
}

std::string plistToXml(plist_t node) {
    char* xml = nullptr;
    std::uint32_t len = 0;
    plist_to_xml(node, &xml, &len);
    std::string out = xml ? std::string(xml, len) : std::string();
    if (xml) {
        plist_to_xml_free(xml);
    }
    return out;
}

const PlistNode* PlistNode::find(std::string_view key) const {
    if (kind != PlistKind::dictionary) {
        return nullptr;
    }
    for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i) {
        if (keys[i] == key) {
            return &items[i];
        }
    }
    return nullptr;
}

PlistNode PlistNode::makeBoolean(bool b) {
    PlistNode n;
    n.kind = PlistKind::boolean;
    n.boolean = b;
    return n;
}

PlistNode PlistNode::makeInteger(std::int64_t i) {
    PlistNode n;
    n.kind = PlistKind::integer;
    n.integer = i;
    return n;
}

PlistNode PlistNode::makeReal(double d) {
    PlistNode n;
    n.kind = PlistKind::real;
    n.real = d;
    return n;
}

PlistNode PlistNode::makeString(std::string s) {
    PlistNode n;
    n.kind = PlistKind::string;
    n.string = std::move(s);
    return n;
}

PlistNode PlistNode::makeData(std::vector<std::uint8_t> d) {
    PlistNode n;
    n.kind = PlistKind::data;
    n.data = std::move(d);
    return n;
}

PlistNode PlistNode::makeUid(std::uint64_t u) {
    PlistNode n;
    n.kind = PlistKind::uid;
    n.uid = u;
    return n;
}

PlistNode PlistNode::makeArray(std::vector<PlistNode> members) {
    PlistNode n;
    n.kind = PlistKind::array;
    n.items = std::move(members);
    return n;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): its entries are moved from
PlistNode PlistNode::makeDictionary(std::vector<std::pair<std::string, PlistNode>> entries) {
    PlistNode n;
    n.kind = PlistKind::dictionary;
    for (auto& [k, v] : entries) {
        n.keys.push_back(std::move(k));
        n.items.push_back(std::move(v));
    }
    return n;
}

namespace {

class TreeReader {
public:
    explicit TreeReader(PlistTreeLimits limits) : limits_(limits) {}

    std::optional<PlistNode> read(plist_t node, int depth) {
        if (!node || depth > limits_.maxDepth || ++nodes_ > limits_.maxNodes) {
            return std::nullopt;
        }
        switch (plist_get_node_type(node)) {
        case PLIST_ARRAY:
            return readArray(node, depth);
        case PLIST_DICT:
            return readDictionary(node, depth);
        default:
            return readScalar(node);
        }
    }

private:
    std::optional<PlistNode> readScalar(plist_t node) {
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return PlistNode::makeBoolean(b != 0);
        }
        case PLIST_UINT: {
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return PlistNode::makeInteger(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return PlistNode::makeReal(d);
        }
        case PLIST_STRING: {
            // By pointer and length, never through libplist's copying getter (see fromPlist).
            std::uint64_t len = 0;
            const char* p = plist_get_string_ptr(node, &len);
            if (p == nullptr || std::memchr(p, '\0', len) != nullptr) {
                return std::nullopt;
            }
            return PlistNode::makeString(std::string(p, len));
        }
        case PLIST_DATA: {
            std::uint64_t len = 0;
            const auto* p = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &len));
            return PlistNode::makeData(p ? std::vector<std::uint8_t>(p, p + len)
                                         : std::vector<std::uint8_t>());
        }
        case PLIST_DATE: {
            std::int32_t sec = 0;
            std::int32_t usec = 0;
            plist_get_date_val(node, &sec, &usec);
            PlistNode n;
            n.kind = PlistKind::date;
            n.date = std::chrono::sys_time<std::chrono::microseconds>(
                std::chrono::seconds(std::int64_t{sec} + kPlistEpochOffset) +
                std::chrono::microseconds(usec));
            return n;
        }
        case PLIST_UID: {
            std::uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return PlistNode::makeUid(u);
        }
        default:
            return std::nullopt;
        }
    }

    std::optional<PlistNode> readArray(plist_t node, int depth) {
        PlistNode out;
        out.kind = PlistKind::array;
        const auto n = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < n; ++i) {
            auto item = read(plist_array_get_item(node, i), depth + 1);
            if (!item) {
                return std::nullopt;
            }
            out.items.push_back(std::move(*item));
        }
        return out;
    }

    std::optional<PlistNode> readDictionary(plist_t node, int depth) {
        PlistNode out;
        out.kind = PlistKind::dictionary;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = it != nullptr;
        while (ok) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(node, it, &key, &val);
            if (!val) {
                std::free(key);
                break;
            }
            auto item = read(val, depth + 1);
            ok = key != nullptr && item.has_value();
            if (ok) {
                out.keys.emplace_back(key);
                out.items.push_back(std::move(*item));
            }
            std::free(key);
        }
        std::free(it);
        return ok ? std::optional(std::move(out)) : std::nullopt;
    }

    PlistTreeLimits limits_;
    std::size_t nodes_ = 0;
};

plist_t treeToPlist(const PlistNode& node) {
    switch (node.kind) {
    case PlistKind::null: // a list has no null of its own
        return plist_new_string("");
    case PlistKind::boolean:
        return plist_new_bool(node.boolean ? 1 : 0);
    case PlistKind::integer:
        return plist_new_uint(static_cast<std::uint64_t>(node.integer));
    case PlistKind::real:
        return plist_new_real(node.real);
    case PlistKind::string:
        return plist_new_string(node.string.c_str());
    case PlistKind::data:
        return plist_new_data(reinterpret_cast<const char*>(node.data.data()), node.data.size());
    case PlistKind::date: {
        const auto us = node.date.time_since_epoch().count() - kPlistEpochOffset * 1000000;
        const auto sec = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
        return plist_new_date(static_cast<std::int32_t>(sec),
                              static_cast<std::int32_t>(us - sec * 1000000));
    }
    case PlistKind::uid:
        return plist_new_uid(node.uid);
    case PlistKind::array: {
        plist_t arr = plist_new_array();
        for (const auto& item : node.items) {
            plist_array_append_item(arr, treeToPlist(item));
        }
        return arr;
    }
    case PlistKind::dictionary: {
        plist_t dict = plist_new_dict();
        for (std::size_t i = 0; i < node.keys.size() && i < node.items.size(); ++i) {
            plist_dict_set_item(dict, node.keys[i].c_str(), treeToPlist(node.items[i]));
        }
        return dict;
    }
    }
    return plist_new_string("");
}

} // namespace

std::optional<PlistNode> plistTree(plist_t node, PlistTreeLimits limits) {
    return TreeReader(limits).read(node, 0);
}

std::optional<PlistNode> parsePlistTree(std::string_view bytes, std::size_t maxBytes,
                                        PlistTreeLimits limits) {
    const auto plist = parsePlist(bytes, maxBytes);
    return plist ? plistTree(plist.get(), limits) : std::nullopt;
}

std::string binaryPlist(const PlistNode& node) {
    PlistPtr plist(treeToPlist(node));
    char* bin = nullptr;
    std::uint32_t len = 0;
    plist_to_bin(plist.get(), &bin, &len);
    std::string out = bin ? std::string(bin, len) : std::string();
    if (bin) {
        plist_to_bin_free(bin);
    }
    return out;
}

std::string xmlPlist(const PlistNode& node) {
    PlistPtr plist(treeToPlist(node));
    return plistToXml(plist.get());
}

} // namespace velmo::runtime
