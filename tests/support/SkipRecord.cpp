#include "tests/support/SkipRecord.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace velmo::test {
namespace {

class SkipRecorder final : public ::testing::EmptyTestEventListener {
public:
    explicit SkipRecorder(std::string file) : file_(std::move(file)) {}

    void OnTestEnd(const ::testing::TestInfo& info) override {
        const ::testing::TestResult& result = *info.result();
        if (!result.Skipped()) {
            return;
        }
        std::string reason;
        for (int i = 0; i < result.total_part_count(); ++i) {
            const auto& part = result.GetTestPartResult(i);
            if (part.skipped()) {
                reason += (reason.empty() ? "" : " ") + std::string(part.message());
            }
        }
        // Opened for each skip, so a program that dies later has still told of the ones before.
        std::ofstream(file_, std::ios::app)
            << skipLine(std::string(info.test_suite_name()) + "." + info.name(), reason) << '\n';
    }

private:
    std::string file_;
};

} // namespace

std::string skipLine(const std::string& test, const std::string& reason) {
    std::string line = test + '\t';
    bool space = false;
    for (const char c : reason) {
        if (c == '\n' || c == '\t' || c == '\r' || c == ' ') {
            space = true;
            continue;
        }
        if (space && line.back() != '\t') {
            line += ' ';
        }
        space = false;
        line += c;
    }
    if (line.back() == '\t') {
        line += "(no reason given)";
    }
    return line;
}

void recordSkipsWhereAsked() {
    const char* folder = std::getenv(kSkipRecordVariable);
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    // One file per process: ctest runs programs side by side.
    const std::string file = std::string(folder) + "/" + std::to_string(::getpid()) + ".txt";
    ::testing::UnitTest::GetInstance()->listeners().Append(
        std::make_unique<SkipRecorder>(file).release());
}

} // namespace velmo::test
