/*
 * Runs real programs, mostly /bin/sh -c scripts, through CommandRunner and checks the
 * CommandResult: exit codes, separate and combined output, the output cap, and the child's
 * environment, descriptors and process group. The exit codes are 128 plus the signal for a
 * signalled child, -1 for a launch failure and -2 for a timeout. The timeout tests also check,
 * through /proc, that processes the tool left behind end. fastLimits shortens the graces so that
 * each termination path finishes well inside the test's time bound.
 */
#include "helper/CommandRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace velmo::helper {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

RunnerLimits fastLimits() {
    RunnerLimits limits;
    limits.termGrace = 300ms;
    limits.killGrace = 300ms;
    limits.drainLimit = 300ms;
    return limits;
}

// Whether `pid` has ended: gone, or a zombie waiting for whoever adopted it.
bool hasEnded(pid_t pid) {
    // An unreadable stat file means the process is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return true;
    }
    // The state follows the last ')' after one space, because the name may itself hold ')' or
    // spaces.
    const auto close = text.rfind(')');
    return close != std::string::npos && text.substr(close + 2, 1) == "Z";
}

bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!hasEnded(pid)) {
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool isGone(pid_t pid) {
    // Unlike hasEnded, this counts a zombie as present, so it tells whether someone reaped the
    // process.
    return !std::ifstream("/proc/" + std::to_string(pid) + "/stat").good();
}

pid_t firstLineAsPid(const std::string& text) {
    return static_cast<pid_t>(std::stol(text.substr(0, text.find('\n'))));
}

CommandResult shell(const std::string& script, std::chrono::milliseconds timeout = 5s,
                    RunnerLimits limits = fastLimits()) {
    CommandRunner runner(limits);
    return runner.run("/bin/sh", {"-c", script}, timeout);
}

TEST(CommandRunnerTest, MissingToolFailsToLaunch) {
    CommandRunner runner;
    // A launch failure gives -1, empty stdout, and the path with the system error text.
    const auto r = runner.run("/nonexistent/tool", {}, 1s);
    EXPECT_EQ(r, (CommandResult{-1, "",
                                "Failed to launch /nonexistent/tool: No such file or "
                                "directory"}));
}

TEST(CommandRunnerTest, ReportsExitCodesAndOutputs) {
    struct Case {
        const char* script;
        CommandResult expected;
        std::string combined;
    };
    const Case cases[] = {
        {"printf a", {0, "a", ""}, "a"},
        {"printf a; printf b >&2", {0, "a", "b"}, "a\nb"},
        {"printf b >&2; exit 3", {3, "", "b"}, "b"},
        {"exit 0", {0, "", ""}, ""},
        {"printf 'ok'; printf '\\377\\376' >&2", {0, "ok", ""}, "ok"},
        {"printf 'a\\000b'", {0, "ab", ""}, "ab"},
        {"kill -9 $$", {128 + 9, "", ""}, ""},
    };
    for (const auto& c : cases) {
        const auto r = shell(c.script);
        EXPECT_EQ(r, c.expected) << c.script;
        EXPECT_EQ(r.combinedOutput(), c.combined) << c.script;
    }
}

TEST(CommandRunnerTest, ArgumentsReachTheToolUnchanged) {
    CommandRunner runner(fastLimits());
    // No shell sees the arguments, so $HOME, ';' and backticks reach echo as written.
    const auto r = runner.run("/bin/echo", {"a b", "$HOME", ";", "`id`"}, 5s);
    EXPECT_EQ(r.standardOutput, "a b $HOME ; `id`\n");
}

TEST(CommandRunnerTest, TimeOutTerminatesThenReportsMinusTwo) {
    const auto start = Clock::now();
    // exec makes sleep the process the runner waits on. The output before the timeout is kept, and
    // the message rounds 1500 ms down to "1s".
    const auto r = shell("printf partial; exec sleep 30", 1500ms);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(r.exitCode, -2);
    EXPECT_EQ(r.standardOutput, "partial");
    EXPECT_EQ(r.standardError, "timed out after 1s; process killed");
}

TEST(CommandRunnerTest, ChildIgnoringTermIsKilled) {
    const auto start = Clock::now();
    // With TERM ignored, the runner must escalate to a kill. Its message follows the child's
    // stderr after a newline, and 200 ms rounds to "0s".
    const auto r = shell("trap '' TERM; printf warn >&2; sleep 30", 200ms);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(r.exitCode, -2);
    EXPECT_EQ(r.standardError, "warn\ntimed out after 0s; process killed");
}

TEST(CommandRunnerTest, ExitOnTermStillCountsAsTimedOut) {
    // Exiting cleanly on TERM still reports -2, because the timeout caused it.
    const auto r = shell("trap 'exit 0' TERM; while :; do sleep 0.05; done", 200ms);
    EXPECT_EQ(r.exitCode, -2);
}

TEST(CommandRunnerTest, GrandchildHoldingThePipeCannotHangTheRun) {
    const auto start = Clock::now();
    // The background sleep holds the output pipe open for 3 s, yet the run must return in under 2
    // s with what was read.
    const auto r = shell("sleep 3 & echo done", 10s);
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.standardOutput, "done\n");
}

TEST(CommandRunnerTest, WhatTheToolLeftRunningIsKilledWhenItExits) {
    // The shell prints the background sleep's pid, which must end within 2 s after the run
    // returns.
    const auto r = shell("sleep 30 & echo $!", 10s);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(endsWithin(firstLineAsPid(r.standardOutput), 2s));
}

TEST(CommandRunnerTest, ToolThatLeftItsGroupIsStillKilledOnTimeOut) {
    // The tool moves itself into this test's own group, out of reach of a signal to its group.
    const auto r =
        shell("exec perl -e '$SIG{TERM} = \"IGNORE\"; setpgrp(0, " + std::to_string(::getpgrp()) +
                  R"() or die; $| = 1; print "$$\n"; sleep 30')",
              1s);
    EXPECT_EQ(r.exitCode, -2);
    ASSERT_FALSE(r.standardOutput.empty()) << r.standardError;
    EXPECT_TRUE(endsWithin(firstLineAsPid(r.standardOutput), 2s));
}

TEST(CommandRunnerTest, ChildThatOutlivedItsGraceIsReapedByALaterRun) {
    RunnerLimits limits = fastLimits();
    // With no kill grace, the run returns before the child is reaped. The child then stays a
    // zombie until the later run reaps it, and isGone turns true.
    limits.killGrace = 0ms;
    CommandRunner runner(limits);
    const auto r = runner.run("/bin/sh", {"-c", "trap '' TERM; echo $$; exec sleep 30"}, 1s);
    ASSERT_EQ(r.exitCode, -2);
    ASSERT_FALSE(r.standardOutput.empty()) << r.standardError;
    const pid_t pid = firstLineAsPid(r.standardOutput);
    ASSERT_TRUE(endsWithin(pid, 2s));
    runner.run("/bin/true", {}, 1s);
    EXPECT_TRUE(isGone(pid));
}

TEST(CommandRunnerTest, LargeOutputIsDrainedAndCapped) {
    // 300000 bytes of stdout are cut to the cap of 256 × 1024 = 262144, while the 70000 bytes of
    // stderr stay whole.
    const auto big = shell("head -c 300000 /dev/zero | tr '\\000' a; head -c 70000 /dev/zero | "
                           "tr '\\000' b >&2");
    EXPECT_EQ(big.exitCode, 0);
    EXPECT_EQ(big.standardOutput, std::string(256 * 1024, 'a'));
    EXPECT_EQ(big.standardError, std::string(70000, 'b'));
}

TEST(CommandRunnerTest, CapNeverCutsACharacterInHalf) {
    RunnerLimits limits = fastLimits();
    // é is the two bytes \303\251 at offsets 3 and 4, so a 4-byte cut would split it, and the
    // runner keeps only "abc".
    limits.outputCap = 4;
    const auto r = shell("printf 'abc\\303\\251def'", 5s, limits);
    EXPECT_EQ(r.standardOutput, "abc");
}

TEST(CommandRunnerTest, ChildGetsNullInputMinimalEnvironmentAndNoOtherDescriptors) {
    // A descriptor of ours without close-on-exec must still not reach the child.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    ::setenv("VELMO_SECRET_FOR_TEST", "x", 1);
    CommandRunner runner(fastLimits());
    // The child sees only PATH and LANG, and the variable just set here is absent.
    const auto env = runner.run("/usr/bin/env", {}, 5s);
    // No pipeline: while one starts, the shell itself briefly holds the pipe's ends.
    const auto fds = shell("ls /proc/$$/fd; readlink /proc/$$/fd/0");
    // Field 5 of stat is the process group id. It equals the shell's own pid, so the child leads a
    // group of its own.
    const auto group = shell("echo $$; cut -d' ' -f5 /proc/$$/stat");
    ::close(leaked);
    ::unsetenv("VELMO_SECRET_FOR_TEST");

    EXPECT_EQ(env.standardOutput, "PATH=/usr/sbin:/usr/bin:/sbin:/bin\nLANG=C.UTF-8\n");
    EXPECT_EQ(fds.standardOutput, "0\n1\n2\n/dev/null\n");
    const auto newline = group.standardOutput.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(group.standardOutput.substr(0, newline) + "\n",
              group.standardOutput.substr(newline + 1));
}

} // namespace
} // namespace velmo::helper
