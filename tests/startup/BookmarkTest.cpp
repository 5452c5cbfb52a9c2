/*
 * Checks the bookmark parser against hand-built byte layouts, and the path resolver against real
 * and faked files. The table test runs each case's bytes through bookmarkPathComponents and
 * expects either the listed components or nullopt for a rejected layout. The resolver test first
 * uses files in a temporary folder, then a recording predicate that never touches the disk.
 */
#include "startup/Bookmark.h"
#include "startup/BookmarkResolver.h"
#include "tests/support/BookmarkWriter.h"
#include "tests/support/BtmStoreBuilder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace velmo::startup;
using namespace velmo::test;

namespace {

using Components = std::vector<std::string>;

TEST(Bookmark, LayoutTable) {
    const auto good = makeBookmark({"usr", "share"});
    struct Case {
        const char* name;
        // A generator rather than a string, so each case builds its own altered copy of the good
        // bookmark.
        std::function<std::string()> bytes;
        std::optional<Components> expected;
    };
    const Case cases[] = {
        {"good", [&] { return good; }, Components{"usr", "share"}},
        {"path in a chained TOC",
         [] {
             // The second argument places the path in a chained TOC rather than the first one.
             return makeBookmark({"opt", "x"}, true);
         },
         Components{"opt", "x"}},
        {"no components", [] { return makeBookmark({}); }, Components{}},
        {"bad magic", [&] { return "alis" + good.substr(4); }, std::nullopt},
        {"size field not the length", [&] { return good + '\0'; }, std::nullopt},
        {"truncated",
         [&] {
             // Eight bytes are cut off and the size field at offset 4 is rewritten to match, so
             // only the truncation can cause the rejection, not a size mismatch.
             auto b = truncated(good, good.size() - 8);
             setBookmarkU32(b, 4, static_cast<std::uint32_t>(b.size()));
             return b;
         },
         std::nullopt},
        {"shorter than a header", [&] { return good.substr(0, 12); }, std::nullopt},
        {"header longer than the file",
         [&] {
             auto b = good;
             setBookmarkU32(b, 12, static_cast<std::uint32_t>(b.size() + 1));
             return b;
         },
         std::nullopt},
        {"TOC pointing at itself",
         [] {
             auto b = makeBookmark({"opt", "x"}, true);
             // Copies the value at offset 48 into a field of the first TOC, making that TOC refer
             // back to itself; the parser must stop instead of looping.
             setBookmarkU32(b, firstTocAt(b) + 12, bookmarkU32(b, 48));
             return b;
         },
         std::nullopt},
        {"TOC offset out of range",
         [&] {
             auto b = good;
             setBookmarkU32(b, 48, 0x7FFFFFF0);
             return b;
         },
         std::nullopt},
        {"entry count past the TOC",
         [&] {
             auto b = good;
             setBookmarkU32(b, firstTocAt(b) + 16, 1000);
             return b;
         },
         std::nullopt},
        {"component offset out of range",
         [&] {
             auto b = good;
             // Overwrites a field inside the good bookmark's first TOC with a huge offset, which
             // must be rejected rather than read.
             setBookmarkU32(b, 48 + 4 + 12 + 16 + 8, 0xFFFFFFF0);
             return b;
         },
         std::nullopt},
        {"..",
         [] {
             return makeBookmark({"usr", ".."});
         },
         std::nullopt},
        {".",
         [] {
             return makeBookmark({".", "etc"});
         },
         std::nullopt},
        {"empty component",
         [] {
             return makeBookmark({"usr", ""});
         },
         std::nullopt},
        {"slash inside", [] { return makeBookmark({"usr/../etc"}); }, std::nullopt},
        {"NUL inside", [] { return makeBookmark({std::string("us\0r", 4)}); }, std::nullopt},
        {"not UTF-8", [] { return makeBookmark({"caf\xE9"}); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // nullopt means the bytes were rejected as a whole; no partial component list is returned.
        EXPECT_EQ(bookmarkPathComponents(c.bytes()), c.expected);
    }
    EXPECT_EQ(bookmarkTargetPath(good), "/usr/share");
    // No components gives the root path.
    EXPECT_EQ(bookmarkTargetPath(makeBookmark({})), "/");
}

TEST(Bookmark, ResolverNeedsTheTargetToExistAndDoesNotFollowLinks) {
    TempDir dir;
    const auto real = dir.write("real/App", "x");
    const auto link = dir.file("link");
    // The link is dangling, so resolving it succeeds only if the resolver checks the link itself
    // rather than its target.
    ASSERT_EQ(::symlink("/nonexistent/target", link.c_str()), 0);
    // Splits an absolute path after its leading slash: "/a/b" gives start 1, slash 2, "a"; then
    // start 3, end 4, "b"; then start 5 passes the size and the loop stops.
    const auto componentsOf = [](const std::string& path) {
        Components out;
        std::size_t start = 1;
        while (start <= path.size()) {
            auto slash = path.find('/', start);
            if (slash == std::string::npos) {
                slash = path.size();
            }
            out.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        return out;
    };
    const PathBookmarkResolver resolver;
    EXPECT_EQ(resolver.resolve(makeBookmark(componentsOf(real))), real);
    EXPECT_EQ(resolver.resolve(makeBookmark(componentsOf(link))), link);
    EXPECT_EQ(resolver.resolve(makeBookmark(componentsOf(dir.file("gone")))), std::nullopt);
    EXPECT_EQ(resolver.resolve("not a bookmark"), std::nullopt);

    std::vector<std::string> asked;
    // The predicate records each path asked and reports it as present, so the joined path can be
    // checked without such a folder existing.
    const PathBookmarkResolver recording([&](const std::string& p) {
        asked.push_back(p);
        return true;
    });
    EXPECT_EQ(recording.resolve(makeBookmark({"Volumes", "Backup", "App"})), "/Volumes/Backup/App");
    EXPECT_EQ(asked, std::vector<std::string>{"/Volumes/Backup/App"});
}

} // namespace
