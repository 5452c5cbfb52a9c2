#pragma once

#include "crashreport/PendingReport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::crashreport {

// A file in the pending folder that may hold a report.
struct ReportFile {
    std::string path;
    std::string name;
    std::optional<ReportTime> modified;

    bool operator==(const ReportFile&) const = default;
};

// The report files of a folder, in file-name order so that reports of equal time come out alike
// on every run: not hidden, named "*.txt" (exactly that case), and regular files themselves (a
// link is not followed). Empty when the folder cannot be listed.
std::vector<ReportFile> reportFilesIn(const std::string& folder);

// The folder that holds `folder`; trailing slashes are ignored.
std::string parentFolder(std::string_view folder);

// Moves `file` into `folder` under its own name with rename(2): a file of that name there is
// replaced in one step, a folder of that name never (the move fails). The folder and its missing
// parents are made first (mode 0700). An error text, or nothing on success.
std::optional<std::string> moveFileInto(const std::string& file, const std::string& folder);

} // namespace velmo::crashreport
