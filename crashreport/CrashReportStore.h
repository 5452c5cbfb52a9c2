#pragma once

#include "crashreport/PendingReport.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmo::crashreport {

// What the crash-report window asks of the reports: the crash reporter in the app, a fake in the
// window's tests. Main thread only.
class CrashReportStore {
public:
    virtual ~CrashReportStore() = default;

    // Oldest first, without the kinds of crash the user no longer wants to be asked about.
    virtual std::vector<PendingReport> pendingReports() const = 0;
    // Whether reports can be mailed at all: not when the build names no support address.
    virtual bool canSend() const = 0;
    // Offers the report by mail and files it under "sent"; true when the whole report went into
    // the mail link.
    virtual bool send(const PendingReport& report) = 0;
    // Stops asking about every report with this signature.
    virtual void suppress(const std::string& signature) = 0;
    // Moves the report into the folder of that name beside "pending" ("sent" or "dismissed").
    virtual void archive(const PendingReport& report, std::string_view folderName) = 0;
};

} // namespace velmo::crashreport
