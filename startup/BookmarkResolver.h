#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::startup {

// Turns bookmark bytes into the path they point at, or nothing when they point nowhere.
class BookmarkResolver {
public:
    virtual ~BookmarkResolver() = default;
    virtual std::optional<std::string> resolve(std::string_view bookmark) const = 0;
};

// Resolves by the target's path alone: nothing is mounted, no volume is looked up, and whether
// the bookmark is stale does not matter. The target must exist (a symbolic link counts as
// itself, not followed).
class PathBookmarkResolver final : public BookmarkResolver {
public:
    using Exists = std::function<bool(const std::string&)>;
    // `exists` defaults to lstat.
    explicit PathBookmarkResolver(Exists exists = {});

    std::optional<std::string> resolve(std::string_view bookmark) const override;

private:
    Exists exists_;
};

} // namespace velmo::startup
