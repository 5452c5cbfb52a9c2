#pragma once

#include "runtime/DefaultsValue.h"

#include <memory>
#include <optional>
#include <plist/plist.h>
#include <string>
#include <string_view>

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

} // namespace velmo::runtime
