#pragma once

#include "startup/BookmarkResolver.h"
#include "startup/KeyedArchive.h"

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo::startup {

// The classes of the background-task store that are read, each built empty and filled only from
// the keys named here.
struct BTMBookmark {
    std::optional<ArchiveData> data; // "data"
};
struct BTMBackgroundItem {
    std::optional<BTMBookmark> bookmark; // "bookmark"
    std::int64_t type = 0;               // "type", read and not used
};
struct BTMBackgroundItemContainer {
    std::optional<ArchiveUuid> identifier;   // "identifier"
    std::optional<BTMBookmark> bookmark;     // "bookmark"
    std::optional<ArchiveSet> internalItems; // "internalItems", a set only
    std::int64_t userElection = 0;           // "userElection", 0 when missing
};
struct BTMBackgroundItems {
    // "allContainers", taken from a set (in its order) or an array.
    std::optional<std::vector<std::any>> allContainers;
};

// How the parser reaches the file. Tests replace it: CI runs as root, where no permission makes
// a file unreadable.
struct BTMFileAccess {
    std::function<bool(const std::string&)> isReadable;
    std::function<std::optional<std::string>(const std::string&, std::size_t)> read;

    // access(R_OK), then a capped read of a regular file.
    static BTMFileAccess system();
};

// Reads the per-user background-task store: one container per app that registered login items
// or background helpers.
struct BTMFileParser {
    BTMFileParser() = delete;

    struct Container {
        std::optional<ArchiveUuid> identifier;
        std::optional<std::string> appURL; // where the container's own bookmark points
        bool isEnabled = false;            // "userElection" is 0
        std::vector<std::string> internalURLs;

        bool operator==(const Container&) const = default;
    };

    // Larger stores are refused before they are parsed.
    static constexpr std::size_t kMaxStoreBytes = std::size_t{32} << 20;

    // The containers, in the store's order; empty on any failure.
    static std::vector<Container> parse(const std::string& path, const BookmarkResolver& resolver,
                                        const BTMFileAccess& access = BTMFileAccess::system());
    // One member of "allContainers"; nothing when it is not a container or nothing it names
    // resolves.
    static std::optional<Container> makeContainer(const std::any& member,
                                                  const BookmarkResolver& resolver);
    // The four store classes, by their exact archive names, to their decoders.
    static ArchiveClassMap classMap();
};

} // namespace velmo::startup
