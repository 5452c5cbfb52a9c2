/*
 * Writes little-endian bookmark bytes: a "book" header padded to 48 bytes, then a data area whose
 * first word points at the first table of contents. Each path component becomes an item, a further
 * item lists their offsets, and a TOC maps key 0x1004 to that list. The get/set helpers read and
 * patch words in place so tests can corrupt offsets, and `firstTocAt` turns the stored offset into
 * an absolute position.
 */
#include "tests/support/BookmarkWriter.h"

namespace velmo::test {
namespace {

// Offsets in the data area count from the end of this header, so an absolute position is 48 plus
// the offset.
constexpr std::uint32_t kHeaderLength = 48;

// Writes the least significant byte first, so 0x01020304 becomes 04 03 02 01.
void appendU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

// Writes the payload length, then the type, then the payload, then zero padding to a 4-byte
// boundary. A 5-byte payload starting aligned takes 8+5+3 = 16 bytes.
void appendItem(std::string& data, std::uint32_t type, const std::string& payload) {
    appendU32(data, static_cast<std::uint32_t>(payload.size()));
    appendU32(data, type);
    data += payload;
    while (data.size() % 4 != 0) {
        data.push_back('\0');
    }
}

// The length word counts the level, next and count words plus 12 bytes per entry. An empty TOC is
// therefore 20 bytes in all, and one entry makes 32.
void appendToc(std::string& data, std::uint32_t next,
               const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
    appendU32(data, static_cast<std::uint32_t>(12 + 12 * entries.size()));
    appendU32(data, 0xFFFFFFFE);
    appendU32(data, 1);
    appendU32(data, next);
    appendU32(data, static_cast<std::uint32_t>(entries.size()));
    for (const auto& [key, offset] : entries) {
        appendU32(data, key);
        appendU32(data, offset);
        appendU32(data, 0);
    }
}

} // namespace

std::string makeBookmark(const std::vector<std::string>& components, bool chainedToc) {
    std::string data;
    appendU32(data, 0); // the first TOC's offset, set below
    std::string offsets;
    for (const auto& c : components) {
        // Each offset is relative to the data area's start and is taken before its item is
        // appended.
        appendU32(offsets, static_cast<std::uint32_t>(data.size()));
        appendItem(data, 0x0101, c);
    }
    const auto pathItem = static_cast<std::uint32_t>(data.size());
    appendItem(data, 0x0601, offsets);
    const auto firstToc = static_cast<std::uint32_t>(data.size());
    if (chainedToc) {
        // The empty first TOC is exactly 20 bytes, so the second one starts right after it.
        const auto secondToc = firstToc + 20;
        appendToc(data, secondToc, {});
        appendToc(data, 0, {{0x1004, pathItem}});
    } else {
        appendToc(data, 0, {{0x1004, pathItem}});
    }
    // Patched only now because the TOC's position is known only after every item is written.
    setBookmarkU32(data, 0, firstToc);

    std::string out = "book";
    appendU32(out, static_cast<std::uint32_t>(kHeaderLength + data.size()));
    appendU32(out, 0x10040000);
    appendU32(out, kHeaderLength);
    // After "book" and three words, `out` holds 16 bytes, so 32 zero bytes pad it to 48.
    out.append(kHeaderLength - out.size(), '\0');
    return out + data;
}

// Uses `at`, so writing past the end throws std::out_of_range instead of growing the string.
void setBookmarkU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

std::uint32_t bookmarkU32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    // Reads from the high byte down, undoing appendU32's order.
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
    }
    return v;
}

std::size_t firstTocAt(const std::string& bytes) {
    // The data area's first word holds the TOC's offset relative to the data area, not to the
    // file.
    return kHeaderLength + bookmarkU32(bytes, kHeaderLength);
}

std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

} // namespace velmo::test
