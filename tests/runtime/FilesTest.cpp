#include "runtime/Files.h"
#include "tests/support/FifoPartner.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using velmo::runtime::readFile;
using velmo::runtime::ReadResult;
using velmo::runtime::tryReadFile;
using velmo::test::TempDir;

TEST(Files, ReadsOnlyWholeRegularFilesAndSaysWhyNot) {
    TempDir dir;
    dir.write("small", "four");
    std::filesystem::create_directories(dir.file("folder"));
    std::filesystem::create_symlink(dir.file("small"), dir.file("link"));
    const struct {
        std::string name;
        std::optional<std::string> bytes;
        std::string error; // a prefix of the error text
    } cases[] = {
        {"small", "four", ""},
        {"link", "four", ""},
        {"folder", std::nullopt, "not a regular file: " + dir.file("folder")},
        {"missing", std::nullopt, "cannot open " + dir.file("missing") + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = tryReadFile(dir.file(c.name), 4);
        EXPECT_EQ(r.bytes, c.bytes);
        EXPECT_EQ(r.error.substr(0, c.error.size()), c.error);
        EXPECT_EQ(r.error.empty(), c.error.empty());
        EXPECT_EQ(readFile(dir.file(c.name), 4), c.bytes);
    }
    EXPECT_EQ(tryReadFile(dir.file("small"), 3).error, "larger than 3 bytes: " + dir.file("small"));
}

// A FIFO has no writer until someone opens its other end; a reader that opened it blindly would
// wait for one for ever.
TEST(Files, AFifoIsRefusedWithoutWaitingForAWriter) {
    TempDir dir;
    const std::string fifo = dir.file("com.qv.velmo.plist");
    ASSERT_TRUE(velmo::test::makeFifo(fifo));
    ReadResult r;
    EXPECT_TRUE(velmo::test::finishesWithoutAPartner(fifo, [&] { r = tryReadFile(fifo); }));
    EXPECT_EQ(r.bytes, std::nullopt);
    EXPECT_EQ(r.error, "not a regular file: " + fifo);
}
