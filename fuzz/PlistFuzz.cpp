// Property lists come from files the user (or anything with their rights) can write.
#include "runtime/Plist.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto plist = velmo::runtime::parsePlist(bytes, 1 << 20);
    if (!plist) {
        return 0;
    }
    // The reader that keeps UIDs (keyed archives), and our writer on what it read.
    if (const auto tree = velmo::runtime::plistTree(plist.get())) {
        velmo::runtime::parsePlistTree(velmo::runtime::binaryPlist(*tree), 1 << 24);
    }
    const auto value = velmo::runtime::fromPlist(plist.get());
    if (value) {
        // What we read must write back and read again as the same value.
        auto again = velmo::runtime::toPlist(*value);
        const auto xml = velmo::runtime::plistToXml(again.get());
        auto reparsed = velmo::runtime::parsePlist(xml, 1 << 24);
        if (!reparsed || velmo::runtime::fromPlist(reparsed.get()) != value) {
            __builtin_trap();
        }
    }
    return 0;
}
