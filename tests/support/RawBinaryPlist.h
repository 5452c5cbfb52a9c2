#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmo::test {

// Binary property lists written object by object, so a test can make shapes no writer would:
// an object shared by many parents, an array that holds itself, nesting thousands deep.
class RawBinaryPlist {
public:
    std::size_t addString(const std::string& ascii);
    std::size_t addInteger(std::uint8_t value);
    std::size_t addArray(const std::vector<std::size_t>& refs);
    std::size_t addDictionary(const std::vector<std::size_t>& keys,
                              const std::vector<std::size_t>& values);
    // Makes `index` an array of `refs` (for cycles: fill in after the members exist).
    void setArray(std::size_t index, const std::vector<std::size_t>& refs);

    std::string bytes(std::size_t top) const;

private:
    static std::string containerMarker(std::uint8_t kind, std::size_t count);
    static void appendRef(std::string& out, std::size_t ref);

    std::vector<std::string> objects_;
};

} // namespace velmo::test
