#include "platform/linux/QtProcessRunner.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using velmo::platform::ProcessResult;
using velmo::platform::QtProcessRunner;

TEST(QtProcessRunner, ReportsExitCodeOutputAndAProgramThatCannotStart) {
    QtProcessRunner runner;
    const auto ok = QCoro::waitFor(runner.run("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}));
    EXPECT_TRUE(ok.started);
    EXPECT_EQ(ok.exitCode, 3);
    EXPECT_NE(ok.output.find("out"), std::string::npos);
    EXPECT_NE(ok.output.find("err"), std::string::npos);

    const auto missing = QCoro::waitFor(runner.run("/nonexistent/velmo-tool", {}));
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.exitCode, -1);

    const auto killed = QCoro::waitFor(runner.run("/bin/sh", {"-c", "kill -9 $$"}));
    EXPECT_TRUE(killed.started);
    EXPECT_EQ(killed.exitCode, -1);
}

TEST(QtProcessRunner, ArgumentsAreNeverInterpretedByAShell) {
    QtProcessRunner runner;
    const auto r = QCoro::waitFor(runner.run("/bin/echo", {"$(id)", ";", "`uname`"}));
    EXPECT_EQ(r.output, "$(id) ; `uname`\n");
}
