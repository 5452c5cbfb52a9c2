#include "runtime/EntryContent.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace velmo::runtime {
namespace {

namespace fs = std::filesystem;

TEST(EntryContentTest, TheSameOnlyForEqualBytesOrEqualLinkTargets) {
    velmo::test::TempDir dir;
    dir.write("a", "abc");
    dir.write("same", "abc");
    dir.write("other", "abd");
    dir.write("longer", "abcd");
    const std::string big(kMaxComparedEntry + 1, 'x');
    dir.write("big", big);
    dir.write("bigToo", big);
    fs::create_symlink("a", dir.file("toA"));
    fs::create_symlink("a", dir.file("toAToo"));
    fs::create_symlink("same", dir.file("toSame"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifoToo").c_str(), 0600), 0);
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.path().c_str()), &::closedir);
    ASSERT_TRUE(folder);
    const int fd = ::dirfd(folder.get());
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"a", "same", true},      {"a", "other", false},   {"a", "longer", false},
        {"big", "bigToo", false}, {"toA", "toAToo", true}, {"toA", "toSame", false},
        {"toA", "a", false},      {"a", "missing", false}, {"fifo", "fifoToo", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameEntry(fd, c.a, c.b), c.same) << c.a << " " << c.b;
    }
}

} // namespace
} // namespace velmo::runtime
