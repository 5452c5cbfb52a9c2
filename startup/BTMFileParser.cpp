/*
 * Reads the background-task store through a keyed archive and turns each container it lists into a
 * Container with resolved paths. parse checks readability, reads at most kMaxStoreBytes through
 * the given BTMFileAccess, parses the property list, and decodes the root with classMap's
 * decoders, which build the store's structs from named keys as std::any values. It then walks the
 * root dictionary's "backgroundItems" list and hands each member to makeContainer, which resolves
 * the container's own bookmark and its internal items' bookmarks through the BookmarkResolver. Any
 * failure along the way gives an empty result rather than an error.
 */
#include "startup/BTMFileParser.h"

#include "runtime/Files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace velmo::startup {
namespace {

// Copies the value out only when the std::any holds exactly T, so a key that decoded to another
// class, or to nothing, gives nullopt instead of throwing.
template <class T> std::optional<T> as(const std::any& value) {
    if (const auto* v = std::any_cast<T>(&value)) {
        return *v;
    }
    return std::nullopt;
}

std::optional<std::string> resolveBookmark(const std::optional<BTMBookmark>& bookmark,
                                           const BookmarkResolver& resolver) {
    // A missing bookmark, or one without "data", resolves to nothing, as does anything the
    // resolver rejects.
    if (!bookmark || !bookmark->data) {
        return std::nullopt;
    }
    const auto& bytes = *bookmark->data;
    // The view points into the bookmark's bytes and is only used for this call.
    return resolver.resolve(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Decoder for "BackgroundItems": "allContainers" may be a set or an array, and any other shape
// leaves it unset, which parse treats as no containers.
std::any decodeContainers(ArchiveObjectReader& r) {
    BTMBackgroundItems items;
    const auto all = r.decodeObject("allContainers");
    if (const auto* set = std::any_cast<ArchiveSet>(&all)) {
        items.allContainers = set->members;
    } else if (const auto* array = std::any_cast<ArchiveArray>(&all)) {
        items.allContainers = array->members;
    }
    return items;
}

} // namespace

BTMFileAccess BTMFileAccess::system() {
    // isReadable asks only for read permission; read then refuses anything that stat, following
    // links, does not report as a regular file.
    return {[](const std::string& path) { return ::access(path.c_str(), R_OK) == 0; },
            [](const std::string& path, std::size_t maxBytes) -> std::optional<std::string> {
                // Opening a FIFO would wait for a writer that never comes.
                struct stat st {};
                if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                    return std::nullopt;
                }
                return runtime::readFile(path, maxBytes);
            }};
}

// A missing integer key decodes as 0, so a container without "userElection" counts as enabled and
// an item without "type" gets type 0.
ArchiveClassMap BTMFileParser::classMap() {
    ArchiveClassMap map;
    map.emplace("BackgroundItems", &decodeContainers);
    map.emplace("BackgroundItemContainer", [](ArchiveObjectReader& r) {
        BTMBackgroundItemContainer c;
        c.identifier = as<ArchiveUuid>(r.decodeObject("identifier"));
        c.bookmark = as<BTMBookmark>(r.decodeObject("bookmark"));
        // internalItems is kept only when it decoded as a set; an array here is dropped.
        c.internalItems = as<ArchiveSet>(r.decodeObject("internalItems"));
        c.userElection = r.decodeInteger("userElection").value_or(0);
        return std::any(std::move(c));
    });
    map.emplace("BackgroundItem", [](ArchiveObjectReader& r) {
        BTMBackgroundItem item;
        item.bookmark = as<BTMBookmark>(r.decodeObject("bookmark"));
        item.type = r.decodeInteger("type").value_or(0);
        return std::any(std::move(item));
    });
    map.emplace("Bookmark", [](ArchiveObjectReader& r) {
        return std::any(BTMBookmark{as<ArchiveData>(r.decodeObject("data"))});
    });
    return map;
}

std::vector<BTMFileParser::Container> BTMFileParser::parse(const std::string& path,
                                                           const BookmarkResolver& resolver,
                                                           const BTMFileAccess& access) {
    if (!access.isReadable(path)) {
        return {};
    }
    const auto bytes = access.read(path, kMaxStoreBytes);
    auto tree = bytes ? runtime::parsePlistTree(*bytes, kMaxStoreBytes) : std::nullopt;
    const auto archive = tree ? KeyedArchive::open(std::move(*tree)) : std::nullopt;
    if (!archive) {
        return {};
    }
    // The root must be a dictionary whose "backgroundItems" went through the BackgroundItems
    // decoder; any other shape ends in an empty list.
    const auto root = archive->decodeRoot(classMap());
    const auto* dict = std::any_cast<ArchiveDictionary>(&root);
    const auto* value = dict ? dict->find("backgroundItems") : nullptr;
    const auto* items = value ? std::any_cast<BTMBackgroundItems>(value) : nullptr;
    if (!items || !items->allContainers) {
        return {};
    }
    std::vector<Container> out;
    // Members that are not containers, or that resolve to nothing, are skipped, and the rest keep
    // the store's order.
    for (const auto& member : *items->allContainers) {
        if (auto c = makeContainer(member, resolver)) {
            out.push_back(std::move(*c));
        }
    }
    return out;
}

std::optional<BTMFileParser::Container>
BTMFileParser::makeContainer(const std::any& member, const BookmarkResolver& resolver) {
    // A container is kept when at least one bookmark resolves, its own or an internal item's;
    // internal members that are not BackgroundItems or do not resolve are dropped one by one.
    const auto* source = std::any_cast<BTMBackgroundItemContainer>(&member);
    if (!source) {
        return std::nullopt;
    }
    Container c;
    c.appURL = resolveBookmark(source->bookmark, resolver);
    if (source->internalItems) {
        for (const auto& m : source->internalItems->members) {
            const auto* item = std::any_cast<BTMBackgroundItem>(&m);
            if (auto url = item ? resolveBookmark(item->bookmark, resolver) : std::nullopt) {
                c.internalURLs.push_back(std::move(*url));
            }
        }
    }
    if (!c.appURL && c.internalURLs.empty()) {
        return std::nullopt;
    }
    c.identifier = source->identifier;
    // Only 0 means enabled; any other value, such as 1 or 2, is treated as disabled.
    c.isEnabled = source->userElection == 0;
    return c;
}

} // namespace velmo::startup
