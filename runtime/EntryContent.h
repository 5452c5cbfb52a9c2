#pragma once

#include <cstddef>
#include <string>

namespace velmo::runtime {

// Entries larger than this are never taken for the same: a startup entry is a few KiB, and what
// cannot be compared in full is kept rather than written over.
inline constexpr std::size_t kMaxComparedEntry = 1024 * 1024;

// Whether the entries named `a` and `b` in the folder `dirFd` hold the same content: two regular
// files with the same bytes, or two links with the same target. Neither name is followed out of
// the folder; anything else, or anything that cannot be read, is not the same. With AT_FDCWD
// they are paths, of which only the last part is never followed.
bool sameEntry(int dirFd, const std::string& a, const std::string& b);

} // namespace velmo::runtime
