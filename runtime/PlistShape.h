#pragma once

#include <cstddef>
#include <string_view>

namespace velmo::runtime {

// How large a property list may grow once libplist has built it. libplist 2.2 copies an object
// for every reference to it, so a few hundred bytes of binary list can ask for billions of nodes,
// and it parses and frees nesting by recursion, so a deep list overflows the stack.
struct PlistShapeLimits {
    std::size_t maxNodes = std::size_t{1} << 19;
    int maxDepth = 512;
};

// True when the bytes, read as libplist would read them, stay within the limits. A binary list
// ("bplist00") is walked through its offset table with every shared object counted as often as
// it is referenced; any other text is taken as XML, its elements and its nesting of arrays and
// dictionaries counted. A binary list whose structure does not hold together is refused too.
bool plistShapeWithin(std::string_view bytes, PlistShapeLimits limits = {});

} // namespace velmo::runtime
