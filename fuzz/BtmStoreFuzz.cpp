// The background-task store is a file in the user's home: anything with their rights can write
// it. Bookmarks resolve against a fake that finds every path, so decoding goes all the way.
#include "startup/BTMFileParser.h"
#include "startup/Bookmark.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class EverythingExists final : public velmo::startup::BookmarkResolver {
public:
    std::optional<std::string> resolve(std::string_view bookmark) const override {
        return velmo::startup::bookmarkTargetPath(bookmark);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const velmo::startup::BTMFileAccess access{[](const std::string&) { return true; },
                                               [&](const std::string&, std::size_t max) {
                                                   return bytes.size() <= max ? std::optional(bytes)
                                                                              : std::nullopt;
                                               }};
    const auto containers =
        velmo::startup::BTMFileParser::parse("/fuzz.btm", EverythingExists(), access);
    for (const auto& c : containers) {
        if (!c.appURL && c.internalURLs.empty()) {
            __builtin_trap(); // such a container is dropped
        }
    }
    return 0;
}
