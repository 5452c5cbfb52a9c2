#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::startup {

// The published bookmark layout, as far as finding the target's path needs it. All numbers are
// little-endian 32-bit.
//
//   header   "book", total length (must equal the byte count), a version, the header's length
//   data     from the header's end; every offset below counts from here
//            +0: offset of the first table of contents
//   TOC      length of what follows its first 8 bytes, 0xFFFFFFFE, id, offset of the next TOC
//            (0: none), entry count, then entries of (key, item offset, reserved)
//   item     length of its payload, type, payload
//
// The target's path is the item under key 0x1004: an array (type 0x0601) of offsets to UTF-8
// strings (type 0x0101), one per path component from the root.
namespace bookmark {
inline constexpr std::uint32_t kPathKey = 0x1004;
inline constexpr std::uint32_t kArrayType = 0x0601;
inline constexpr std::uint32_t kStringType = 0x0101;
inline constexpr std::uint32_t kTocMagic = 0xFFFFFFFE;
// A chain of tables longer than this is taken as a loop.
inline constexpr int kMaxTocHops = 16;
} // namespace bookmark

// The path components of a bookmark's target; nullopt when the bytes do not follow the layout,
// an offset or length points outside them, the TOC chain loops, or a component is empty, ".",
// "..", holds "/" or NUL, or is not UTF-8.
std::optional<std::vector<std::string>> bookmarkPathComponents(std::string_view bytes);

// The components joined into an absolute path ("/" when there are none).
std::optional<std::string> bookmarkTargetPath(std::string_view bytes);

} // namespace velmo::startup
