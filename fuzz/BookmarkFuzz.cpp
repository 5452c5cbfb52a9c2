// Bookmark bytes come from the background-task store, which the user's programs can write.
#include "startup/Bookmark.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto path = velmo::startup::bookmarkTargetPath(bytes);
    // Whatever resolves is an absolute path that cannot climb out of where it names.
    if (path && (path->front() != '/' || path->find("/../") != std::string::npos ||
                 path->find("//") != std::string::npos)) {
        __builtin_trap();
    }
    return 0;
}
