#include "helper/UnitStateRecord.h"
#include "helper/FileIdentity.h"
#include "runtime/UniqueFd.h"
#include "tests/helper/ServiceFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace velmo::helper {
namespace {

namespace fs = std::filesystem;
using State = UnitStateRecord::State;

// A record as root's own file, the way the daemon would find one written by any version.
void place(const test::ServiceFolders& folders, const std::string& name, const std::string& text) {
    const std::string path = folders.dir.write("state/" + name + ".state", text);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// Each version's records read as they were written; anything else, including a record cut off
// or grown past what any version writes, is no record (it starts nothing).
TEST(UnitStateRecordTest, ReadsWhatEachVersionWroteAndNothingElse) {
    const FileIdentity file{2049, 1234, 1'700'000'000'000'000'001};
    struct Case {
        const char* name;
        std::string text;
        std::optional<State> state;
    };
    const Case cases[] = {
        {"a finished pause of a running unit", "active\n", State{true}},
        {"one of a stopped unit", "inactive\n", State{false}},
        {"a pause cut short", "active\npausing\n", State{true, true}},
        {"an Enable cut short", "inactive\nenabling\n", State{false, false, true}},
        {"a pause not yet reloaded", "active\nreloading\n", State{true, false, false, true}},
        {"the file and uid it serves",
         "active\nenabling\nfile 2049 1234 1700000000000000001\nuid 1000\n",
         State{true, false, true, false, file, 1000}},
        {"a file of a filesystem without birth times", "inactive\nfile 2049 1234 -\n",
         State{false, false, false, false, FileIdentity{2049, 1234, std::nullopt}}},
        {"a uid alone", "active\nuid 0\n", State{true, false, false, false, std::nullopt, 0}},
        {"two marks", "active\npausing\nenabling\n", std::nullopt},
        {"a line out of order", "active\nuid 1000\nfile 2049 1234 -\n", std::nullopt},
        {"a file line cut short", "active\nfile 2049 1234\n", std::nullopt},
        {"a number that is not one", "active\nfile 2049 12x4 -\n", std::nullopt},
        {"a negative uid", "active\nuid -1\n", std::nullopt},
        {"no final newline", "active", std::nullopt},
        {"a word of its own", "running\n", std::nullopt},
        {"a line past the record", "active\nuid 1000\nstart it\n", std::nullopt},
        {"past any record's length", "active\n" + std::string(300, '\n'), std::nullopt},
    };
    for (const auto& c : cases) {
        test::ServiceFolders folders;
        place(folders, "x.service.velmo-disabled", c.text);
        const UnitStateRecord records(folders.state);
        EXPECT_EQ(records.read("x.service.velmo-disabled"), c.state) << c.name;
        if (c.state) {
            ASSERT_TRUE(records.save("x.service.velmo-removed", *c.state)) << c.name;
            EXPECT_EQ(records.read("x.service.velmo-removed"), c.state) << c.name;
        }
    }
}

// A file is told from another by its device and inode, and, where the filesystem keeps one, by
// its birth time: an inode number a deleted file gave back goes to the next file made.
TEST(UnitStateRecordTest, AFileIsToldFromAnotherByItsBirthWhereItsNumberIsReused) {
    const FileIdentity file{2049, 1234, 100};
    struct Case {
        const char* name;
        FileIdentity other;
        bool same;
    };
    const Case cases[] = {
        {"itself", {2049, 1234, 100}, true},
        {"its number reused by a file born later", {2049, 1234, 200}, false},
        {"another inode", {2049, 1235, 100}, false},
        {"another device", {2050, 1234, 100}, false},
        {"a record that knew no birth time", {2049, 1234, std::nullopt}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file.sameFileAs(c.other), c.same) << c.name;
        EXPECT_EQ(c.other.sameFileAs(file), c.same) << c.name;
    }
}

// A record of an earlier version names no file. It is believed of a file that was there before
// it was written, never of one born since, which cannot be the file it speaks of.
TEST(UnitStateRecordTest, ARecordOfAnEarlierVersionIsBelievedOnlyOfAFileOlderThanItself) {
    test::ServiceFolders folders;
    folders.dir.write("system/x.service", "[Service]");
    const runtime::UniqueFd dir(::open(folders.units.c_str(), O_RDONLY | O_DIRECTORY));
    const auto unit = factsOf(dir.get(), "x.service");
    ASSERT_TRUE(unit.has_value());
    if (!unit->identity.born) {
        GTEST_SKIP() << "the test folder's filesystem keeps no birth times";
    }
    place(folders, "x.service.velmo-disabled", "active\nenabling\n");
    const UnitStateRecord records(folders.state);
    const auto legacy = records.read("x.service.velmo-disabled");
    ASSERT_TRUE(legacy.has_value());
    const std::string record = folders.state + "/x.service.velmo-disabled.state";
    struct Case {
        const char* name;
        std::int64_t writtenAfterBirth; // nanoseconds
        bool believed;
    };
    const Case cases[] = {
        {"written after the file was made", 1'000'000'000, true},
        {"written before the file was made", -1'000'000'000, false},
    };
    for (const auto& c : cases) {
        const std::int64_t at = *unit->identity.born + c.writtenAfterBirth;
        const timespec times[2] = {{at / 1'000'000'000, at % 1'000'000'000},
                                   {at / 1'000'000'000, at % 1'000'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, record.c_str(), times, 0), 0);
        EXPECT_EQ(records.describes("x.service.velmo-disabled", *legacy, unit->identity),
                  c.believed)
            << c.name;
    }
    // A record that names its file is believed of that file alone, however old.
    State named = *legacy;
    named.file = unit->identity;
    EXPECT_TRUE(records.describes("x.service.velmo-disabled", named, unit->identity));
    named.file->inode += 1;
    EXPECT_FALSE(records.describes("x.service.velmo-disabled", named, unit->identity));
}

} // namespace
} // namespace velmo::helper
