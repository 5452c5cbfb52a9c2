#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmo::test {

// Bookmark bytes in the published layout: a 48-byte header, then the data with the target's
// path components (key 0x1004) in the first table of contents, or in a second one chained from
// an empty first.
std::string makeBookmark(const std::vector<std::string>& components, bool chainedToc = false);

// Corrupters for the layout above.
void setBookmarkU32(std::string& bytes, std::size_t at, std::uint32_t value);
std::uint32_t bookmarkU32(const std::string& bytes, std::size_t at);
// The absolute position of the first table of contents.
std::size_t firstTocAt(const std::string& bytes);

std::vector<std::uint8_t> bytesOf(const std::string& s);

} // namespace velmo::test
