#pragma once

#include <string>

namespace velmo::test {

// The folder test programs note their skipped tests in, named by this variable: ./dev test sets
// it, and ends by saying how many tests skipped and why, which ctest alone does not say.
inline constexpr const char* kSkipRecordVariable = "VELMO_SKIP_RECORD";

// Where the variable names a folder, each test that skips adds a line to a file of this
// program's own there: "Suite.Case", a tab, and the reason it gave, on one line.
void recordSkipsWhereAsked();

// The line for one skipped test: its reason's lines joined, so each skip is one line.
std::string skipLine(const std::string& test, const std::string& reason);

} // namespace velmo::test
