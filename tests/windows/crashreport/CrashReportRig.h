#pragma once

#include "crashreport/CrashReportStore.h"
#include "tests/design/KitFixture.h"
#include "windows/crashreport/CrashReportWindowController.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace velmo::windows::testing {

using namespace std::chrono_literals;

// The reports as the crash reporter would give them, in memory: a report leaves the list when it
// is sent or archived, unless moves fail; suppressed signatures are left out of every listing.
// Every call is recorded in order.
class FakeCrashReportStore final : public crashreport::CrashReportStore {
public:
    std::vector<crashreport::PendingReport> pending; // oldest first
    std::set<std::string> suppressed;
    bool movesFail = false;
    bool sendable = true; // the build names a support address
    std::vector<std::string> calls;

    std::vector<crashreport::PendingReport> pendingReports() const override {
        std::vector<crashreport::PendingReport> out;
        for (const auto& r : pending) {
            if (suppressed.count(r.signature) == 0) {
                out.push_back(r);
            }
        }
        return out;
    }
    bool canSend() const override { return sendable; }
    bool send(const crashreport::PendingReport& report) override {
        calls.push_back("send " + report.path);
        move(report);
        return true;
    }
    void suppress(const std::string& signature) override {
        calls.push_back("suppress " + signature);
        suppressed.insert(signature);
    }
    void archive(const crashreport::PendingReport& report, std::string_view folder) override {
        calls.push_back("archive " + report.path + " " + std::string(folder));
        move(report);
    }

    bool isPending(const std::string& path) const {
        return std::any_of(pending.begin(), pending.end(),
                           [&](const auto& r) { return r.path == path; });
    }

private:
    void move(const crashreport::PendingReport& report) {
        if (!movesFail) {
            std::erase(pending, report);
        }
    }
};

// 4 March 2025, 05:06:07.890 UTC.
inline const crashreport::ReportTime kCrashTime =
    crashreport::ReportTime(std::chrono::sys_days{std::chrono::year(2025) / 3 / 4}) + 5h + 6min +
    7s + 890ms;

// A report named `name`, crashed `minutesLater` after kCrashTime, with its signature.
inline crashreport::PendingReport report(const std::string& name, int minutesLater = 0,
                                         const std::string& signature = "0123456789abcdef",
                                         const std::string& summary = "Fatal signal SIGSEGV (11)") {
    crashreport::PendingReport r;
    r.path = name;
    r.timestamp = kCrashTime + std::chrono::minutes(minutesLater);
    r.summary = summary;
    r.body =
        "Summary\n-------\n" + summary + "\n\nStack trace\n-----------\n  0   velmo + 0x1a2b\n";
    r.signature = signature;
    return r;
}

// Windows Qt deletes on a later pass of its loop.
inline void deleteLater() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The window's controller over the fake reports, on virtual time, with dates in en_US and UTC.
struct CrashReportRig : design::testing::KitFixture {
    FakeCrashReportStore store;
    std::unique_ptr<CrashReportWindowController> controller =
        std::make_unique<CrashReportWindowController>(
            CrashReportWindowController::Dependencies{kit, sched, store, "en_US", "UTC"});

    void TearDown() override {
        controller.reset();
        deleteLater();
    }
};

} // namespace velmo::windows::testing
