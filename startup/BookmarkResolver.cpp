/*
 * Resolves bookmark bytes by parsing their recorded path and returning it only when the exists
 * check, runtime::fileExists unless another is given, accepts it.
 */
#include "startup/BookmarkResolver.h"

#include "runtime/Files.h"
#include "startup/Bookmark.h"

namespace velmo::startup {

PathBookmarkResolver::PathBookmarkResolver(Exists exists)
    : exists_(exists ? std::move(exists) : Exists(&runtime::fileExists)) {}

std::optional<std::string> PathBookmarkResolver::resolve(std::string_view bookmark) const {
    auto path = bookmarkTargetPath(bookmark);
    if (!path || !exists_(*path)) {
        return std::nullopt;
    }
    return path;
}

} // namespace velmo::startup
