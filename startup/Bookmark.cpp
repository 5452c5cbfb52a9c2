/*
 * Extracts a bookmark's target path by following its table-of-contents chain to the path item and
 * reading each component string. Reader does bounds-checked little-endian 32-bit reads and typed
 * item lookups over the whole buffer. findKey follows the chain from the offset at the start of
 * the data section, bookmarkPathComponents checks the header and turns the path array's offsets
 * into strings, and bookmarkTargetPath joins them. Any inconsistency gives nullopt.
 */
#include "startup/Bookmark.h"

#include "protocol/Utf8.h"

#include <set>

namespace velmo::startup {
namespace {

constexpr std::size_t kFixedHeader = 16;

// Little-endian reads that refuse to leave the buffer.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::uint32_t> u32(std::uint64_t at) const {
        // The test is at > size first, then remaining < 4, so at + 4 is never computed and cannot
        // overflow; for example, size 10 and at 7 leave 3 bytes and fail.
        if (at > bytes_.size() || bytes_.size() - at < 4) {
            return std::nullopt;
        }
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | static_cast<unsigned char>(bytes_[static_cast<std::size_t>(at) + i]);
        }
        return v;
    }

    // An item's payload when the item at `at` has the given type and fits.
    std::optional<std::string_view> item(std::uint64_t at, std::uint32_t type) const {
        const auto length = u32(at);
        const auto itemType = u32(at + 4);
        // The type read at at + 4 succeeding means at + 8 is inside the buffer, so the subtraction
        // cannot wrap before the payload length is compared with what remains.
        if (!length || !itemType || *itemType != type || bytes_.size() - (at + 8) < *length) {
            return std::nullopt;
        }
        return bytes_.substr(static_cast<std::size_t>(at + 8), *length);
    }

private:
    std::string_view bytes_;
};

// Refuses anything that could change the joined path's meaning: a separator, a NUL, or a dot
// entry.
bool acceptableComponent(std::string_view c) {
    return !c.empty() && c != "." && c != ".." && c.find('/') == std::string_view::npos &&
           c.find('\0') == std::string_view::npos && protocol::isValidUtf8(c);
}

// The item offset under `key` in the TOC chain, searched table by table.
std::optional<std::uint32_t> findKey(const Reader& r, std::uint64_t data, std::uint64_t size,
                                     std::uint32_t key) {
    auto toc = r.u32(data);
    // Remembering each visited TOC offset stops a chain that points back to an earlier table at
    // once, rather than after kMaxTocHops.
    std::set<std::uint32_t> visited;
    for (int hop = 0; toc && *toc != 0; ++hop) {
        if (hop >= bookmark::kMaxTocHops || !visited.insert(*toc).second) {
            return std::nullopt;
        }
        const std::uint64_t base = data + *toc;
        const auto length = r.u32(base);
        const auto magic = r.u32(base + 4);
        const auto next = r.u32(base + 12);
        const auto count = r.u32(base + 16);
        // The TOC's declared length plus 8 must fit in the bytes left after base, and its 20-byte
        // head plus count 12-byte entries must fit inside that; for example, count 3 needs length
        // + 8 of at least 56.
        if (!length || !magic || !next || !count || *magic != bookmark::kTocMagic ||
            std::uint64_t{*length} + 8 > size - base ||
            std::uint64_t{*count} * 12 + 20 > std::uint64_t{*length} + 8) {
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < *count; ++i) {
            const std::uint64_t entry = base + 20 + std::uint64_t{i} * 12;
            // The first entry with a matching key wins; its item offset again counts from the data
            // section.
            if (r.u32(entry) == key) {
                return r.u32(entry + 4);
            }
        }
        toc = next;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::string>> bookmarkPathComponents(std::string_view bytes) {
    const Reader r(bytes);
    const auto size = r.u32(4);
    const auto headerLength = r.u32(12);
    // The declared size must equal the byte count exactly, and the header length must lie between
    // 16 and that size.
    if (bytes.size() < kFixedHeader || bytes.substr(0, 4) != "book" || !size ||
        *size != bytes.size() || !headerLength || *headerLength < kFixedHeader ||
        *headerLength > *size) {
        return std::nullopt;
    }
    const std::uint64_t data = *headerLength;
    const auto pathItem = findKey(r, data, *size, bookmark::kPathKey);
    const auto array = pathItem ? r.item(data + *pathItem, bookmark::kArrayType) : std::nullopt;
    // Each array element is a 4-byte offset, so a payload whose length is not a multiple of 4 is
    // refused.
    if (!array || array->size() % 4 != 0) {
        return std::nullopt;
    }
    const Reader entries(*array);
    std::vector<std::string> out;
    // One bad component fails the whole path rather than being skipped.
    for (std::size_t i = 0; i < array->size(); i += 4) {
        const auto offset = entries.u32(i);
        const auto text = offset ? r.item(data + *offset, bookmark::kStringType) : std::nullopt;
        if (!text || !acceptableComponent(*text)) {
            return std::nullopt;
        }
        out.emplace_back(*text);
    }
    return out;
}

std::optional<std::string> bookmarkTargetPath(std::string_view bytes) {
    const auto components = bookmarkPathComponents(bytes);
    if (!components) {
        return std::nullopt;
    }
    std::string path;
    for (const auto& c : *components) {
        path += '/';
        path += c;
    }
    // No components give an empty string, which is reported as the root.
    return path.empty() ? std::string("/") : path;
}

} // namespace velmo::startup
