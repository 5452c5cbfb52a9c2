// What a skipped test leaves for ./dev test, which ends by saying how many tests skipped and why.
#include "tests/support/SkipRecord.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using velmo::test::skipLine;
using velmo::test::TempDir;

TEST(SkipRecord, ALineNamesTheTestAndItsReasonOnOneLine) {
    struct Case {
        const char* reason;
        const char* line;
    };
    for (const Case& c : {Case{"needs xdotool", "A.B\tneeds xdotool"},
                          Case{"first\n  second\tthird\r\n", "A.B\tfirst second third"},
                          Case{"  padded  ", "A.B\tpadded"}, Case{"", "A.B\t(no reason given)"},
                          Case{"\n", "A.B\t(no reason given)"}}) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(skipLine("A.B", c.reason), c.line);
    }
}

// A test program run where ./dev asks for the record, and where it does not.
TEST(SkipRecord, AProgramNotesEachSkippedTestInAFileOfItsOwn) {
    TempDir dir;
    QProcess probe;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(velmo::test::kSkipRecordVariable, QString::fromStdString(dir.path()));
    probe.setProcessEnvironment(env);
    probe.start(SKIP_RECORD_PROBE, {});
    ASSERT_TRUE(probe.waitForStarted(30000));
    const qint64 pid = probe.processId();
    ASSERT_TRUE(probe.waitForFinished(30000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardOutput().toStdString();

    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        files.push_back(e.path());
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), std::to_string(pid) + ".txt");
    EXPECT_EQ(velmo::test::readAll(files[0].string()),
              "SkipProbe.SkipsSayingWhy\tneeds a thing this machine lacks\n"
              "SkipProbe.SkipsSilently\t(no reason given)\n");

    // Without the variable it writes nowhere (and still runs).
    env.remove(velmo::test::kSkipRecordVariable);
    probe.setProcessEnvironment(env);
    probe.start(SKIP_RECORD_PROBE, {});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
