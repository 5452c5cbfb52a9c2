#include "runtime/Log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace velmo::runtime {
namespace {

TEST(LogTest, StderrLinesCarryTheirPriorityAndCategoryOnEveryLine) {
    struct Case {
        LogLevel level;
        std::string_view message;
        std::string lines;
    };
    const Case cases[] = {
        {LogLevel::info, "ping", "<6>[helper] ping\n"},
        {LogLevel::error, "Rejected: x", "<3>[helper] Rejected: x\n"},
        {LogLevel::warning, "w", "<4>[helper] w\n"},
        {LogLevel::debug, "d", "<7>[helper] d\n"},
        {LogLevel::error, "first\nsecond", "<3>[helper] first\n<3>[helper] second\n"},
        {LogLevel::info, "ends with a break\n", "<6>[helper] ends with a break\n"},
        {LogLevel::info, "", "<6>[helper] \n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(priorityLines(c.level, "helper", c.message), c.lines) << c.message;
    }
}

TEST(LogTest, TextFromOutsideCannotStartALineOfItsOwn) {
    struct Case {
        std::string_view text;
        std::string_view logged;
    };
    const Case cases[] = {
        {"/usr/bin/velmo", "/usr/bin/velmo"},
        {"/tmp/x\nAccepted connection from pid=1", "/tmp/x\\nAccepted connection from pid=1"},
        {"a\rb\tc", "a\\rb\\tc"},
        {"\x1b[2Jgone\x7f", "\\x1b[2Jgone\\x7f"},
        {std::string_view("nul\0byte", 8), "nul\\x00byte"},
        {"already\\nescaped", "already\\\\nescaped"},
        {"caf\xc3\xa9 stays", "caf\xc3\xa9 stays"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeForLog(c.text), c.logged) << c.logged;
    }
}

// Passes every other line and says how many it held back.
class EveryOther final : public LogGate {
public:
    std::vector<std::string> admit(std::string line) override {
        if (++count_ % 2 == 0) {
            return {};
        }
        return {std::move(line)};
    }

private:
    int count_ = 0;
};

TEST(LogTest, AGateScopeGatesItsOwnThreadOnly) {
    std::mutex mutex;
    std::vector<std::string> lines;
    Log::setSink([&](LogLevel, std::string_view, std::string_view m) {
        std::lock_guard lock(mutex);
        lines.emplace_back(m);
    });
    EveryOther gate;
    {
        const LogGateScope scope(&gate);
        Log::info("t", "1");
        Log::info("t", "2");
        std::thread([] { Log::info("t", "other thread"); }).join();
        {
            const LogGateScope ungated(nullptr);
            Log::error("t", "never held back");
        }
        Log::info("t", "3");
        Log::info("t", "4");
    }
    Log::info("t", "after");
    Log::setSink({});
    EXPECT_EQ(lines,
              (std::vector<std::string>{"1", "other thread", "never held back", "3", "after"}));
}

} // namespace
} // namespace velmo::runtime
