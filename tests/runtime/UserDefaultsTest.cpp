#include "runtime/Log.h"
#include "runtime/PlistFileDefaults.h"
#include "tests/support/FifoPartner.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using velmo::runtime::DefaultsArray;
using velmo::runtime::DefaultsDate;
using velmo::runtime::DefaultsDictionary;
using velmo::runtime::DefaultsValue;
using velmo::runtime::Log;
using velmo::runtime::PlistFileDefaults;
using velmo::test::TempDir;

namespace {

unsigned modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

using velmo::test::LogCapture;

} // namespace

TEST(PlistFileDefaults, EveryTypeSurvivesAReadBackFromDisk) {
    TempDir dir;
    const auto path = dir.file("velmo/com.qv.velmo.plist");
    const DefaultsDate when{std::chrono::seconds(1'700'000'000)};
    {
        PlistFileDefaults d(path);
        d.set("b", true);
        d.set("i", std::int64_t{-5});
        d.set("r", 2.5);
        d.set("s", "héllo");
        d.setDate("t", std::chrono::system_clock::time_point(when) + 750ms);
        d.set("data", velmo::runtime::DefaultsData{0, 1, 255});
        d.set("a", DefaultsArray{DefaultsValue("x"), DefaultsValue(std::int64_t{3})});
        d.set("m", DefaultsDictionary{{"k", DefaultsValue(false)}});
        d.set("gone", 1);
        d.remove("gone");
    }
    PlistFileDefaults d(path);
    EXPECT_EQ(d.boolValue("b"), true);
    EXPECT_EQ(d.integer("i"), -5);
    EXPECT_EQ(d.real("r"), 2.5);
    EXPECT_EQ(d.string("s"), "héllo");
    EXPECT_EQ(d.date("t"), when); // whole seconds
    EXPECT_EQ(d.value("data"), DefaultsValue(velmo::runtime::DefaultsData{0, 1, 255}));
    EXPECT_EQ(d.array("a")->size(), 2u);
    EXPECT_EQ(d.dictionary("m")->at("k"), DefaultsValue(false));
    EXPECT_FALSE(d.contains("gone"));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(dir.file("velmo")), 0700u);
    // Only the file itself: no temporary left behind.
    EXPECT_EQ(namesIn(dir.file("velmo")), std::vector<std::string>{"com.qv.velmo.plist"});
}

TEST(PlistFileDefaults, AValueOfTheWrongTypeReadsAsAbsentAndTheFileStaysAsItIs) {
    TempDir dir;
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>autoClear</key><string>yes</string>
<key>idleThresholdMinutes</key><true/>
</dict></plist>
)";
    const auto path = dir.write("d.plist", text);
    PlistFileDefaults d(path);
    EXPECT_FALSE(d.boolValue("autoClear").has_value());
    EXPECT_FALSE(d.integer("idleThresholdMinutes").has_value());
    EXPECT_EQ(d.string("autoClear"), "yes");
    EXPECT_EQ(velmo::test::readAll(path), text);
    EXPECT_TRUE(d.movedAsidePath().empty());
}

struct CorruptCase {
    const char* name;
    std::string bytes;
};

class CorruptDefaults : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptDefaults, StartEmptyAndKeepTheBadFileAsideUnderANewName) {
    LogCapture logs;
    TempDir dir;
    const auto path = dir.write("com.qv.velmo.plist", GetParam().bytes);
    const auto fixed = std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + 18h;
    PlistFileDefaults d(path, [&] { return std::chrono::system_clock::time_point(fixed); });

    EXPECT_FALSE(d.contains("autoClear"));
    EXPECT_EQ(d.movedAsidePath(), path + ".corrupt-20261214T180000Z");
    EXPECT_EQ(velmo::test::readAll(d.movedAsidePath()), GetParam().bytes);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(logs.lines.empty());

    d.set("autoClear", true); // the store works on
    EXPECT_EQ(PlistFileDefaults(path).boolValue("autoClear"), true);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CorruptDefaults,
    ::testing::Values(
        CorruptCase{"NotAPlist", "this is not a property list\n"},
        CorruptCase{"Truncated",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                    "<dict>\n\t<key>autoClear</key>\n\t<tr"},
        CorruptCase{"NotADictionary",
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><true/></array></plist>"},
        CorruptCase{"Empty", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlistFileDefaults, AnUnwritableFolderIsLoggedAndTheValueStaysInMemory) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes through folder permissions";
    }
    LogCapture logs;
    TempDir dir;
    std::filesystem::create_directories(dir.file("ro"));
    ::chmod(dir.file("ro").c_str(), 0500);
    PlistFileDefaults d(dir.file("ro/d.plist"));
    d.set("autoClear", true);
    EXPECT_EQ(d.boolValue("autoClear"), true);
    EXPECT_FALSE(logs.lines.empty());
}

TEST(PlistFileDefaults, AFolderInPlaceOfTheParentIsLoggedNotFatal) {
    LogCapture logs;
    TempDir dir;
    dir.write("blocker", "a file where the folder should be");
    PlistFileDefaults d(dir.file("blocker/velmo/d.plist"));
    d.set("edgeGlow", true);
    EXPECT_EQ(d.boolValue("edgeGlow"), true);
    EXPECT_FALSE(logs.lines.empty());
}

TEST(PlistFileDefaults, AFileThatCannotBeReadIsLeftAloneAndNeverOverwritten) {
    LogCapture logs;
    TempDir dir;
    // A folder where the file should be cannot be read as one, even by root.
    std::filesystem::create_directories(dir.file("d.plist"));
    dir.write("d.plist/keep", "the user's");
    PlistFileDefaults d(dir.file("d.plist"));
    EXPECT_TRUE(d.movedAsidePath().empty());
    d.set("autoClear", true);
    EXPECT_EQ(d.boolValue("autoClear"), true);
    EXPECT_EQ(velmo::test::readAll(dir.file("d.plist/keep")), "the user's");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("d.plist")));
    EXPECT_FALSE(logs.lines.empty());
}

TEST(PlistFileDefaults, AFifoInPlaceOfTheFileIsRefusedWithoutWaitingAndLeftAlone) {
    LogCapture logs;
    TempDir dir;
    const std::string path = dir.file("d.plist");
    ASSERT_TRUE(velmo::test::makeFifo(path));
    std::optional<PlistFileDefaults> d;
    EXPECT_TRUE(velmo::test::finishesWithoutAPartner(path, [&] { d.emplace(path); }));
    ASSERT_TRUE(d.has_value());
    d->set("autoClear", true);
    EXPECT_EQ(d->boolValue("autoClear"), true);
    EXPECT_TRUE(d->movedAsidePath().empty());
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(logs.contains("defaults file cannot be read (not a regular file: " + path +
                              "); settings changed now will not be kept"));
}

TEST(PlistFileDefaults, AStringHoldingANulIsACorruptFileNotACrash) {
    LogCapture logs;
    TempDir dir;
    const std::string text = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                         "<key>globalHotkeyCombo</key><string>opt") +
                             std::string(1, '\0') + "C</string></dict></plist>";
    const auto path = dir.write("d.plist", text);
    PlistFileDefaults d(path);
    EXPECT_FALSE(d.contains("globalHotkeyCombo"));
    EXPECT_FALSE(d.movedAsidePath().empty());
    EXPECT_EQ(velmo::test::readAll(d.movedAsidePath()), text);
}
