#pragma once

#include "crashreport/CrashReportStore.h"
#include "crashreport/MailLink.h"
#include "crashreport/PendingReport.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::diagnostics {
class Diagnostics;
}
namespace velmo::platform {
class Clipboard;
class Desktop;
} // namespace velmo::platform
namespace velmo::runtime {
class Scheduler;
class UserDefaults;
} // namespace velmo::runtime

namespace velmo::crashreport {

// Turns the reports the crash capture leaves in the pending folder into values the crash-report
// window shows, and disposes of them: mailed (to "sent"), declined (to "dismissed"), or their
// kind of crash no longer asked about. Everything is read afresh on every call; main thread only.
class CrashReporter final : public CrashReportStore {
public:
    // Asked on every use, so a folder that moves with the environment is followed.
    using FolderSource = std::function<std::string()>;

    static constexpr std::string_view kSuppressedSignaturesKey = "velmo.crash.suppressedSignatures";
    static constexpr std::string_view kSent = "sent";
    static constexpr std::string_view kDismissed = "dismissed";

    CrashReporter(FolderSource pendingFolder, runtime::UserDefaults& defaults,
                  platform::Desktop& desktop, platform::Clipboard& clipboard,
                  runtime::Scheduler& scheduler, MailSettings mail);

    // This build's support address (VELMO_SUPPORT_EMAIL), version and build number.
    static MailSettings mailOfThisBuild();

    // The diagnostics log's pending folder, as the app passes it in; `diagnostics` must outlive
    // the reporter.
    static FolderSource pendingFolderOf(const diagnostics::Diagnostics& diagnostics);

    // Oldest first; reports of equal time in file-name order. Reports whose signature is
    // suppressed are left out but stay where they are. Problems only make the list shorter.
    std::vector<PendingReport> pendingReports() const override;

    // False when this build names no support address.
    bool canSend() const override;

    // Offers the report by mail and files it under "sent". True when the full report went into
    // the mail link; false when it went on the clipboard with a shorter link. When not even the
    // shorter link opens, or there is no address to mail it to, the report stays pending to be
    // offered again.
    bool send(const PendingReport& report) override;

    // Stops asking about every report with this signature.
    void suppress(const std::string& signature) override;

    // Moves the report into the folder of that name beside "pending" ("sent" or "dismissed").
    // A failure is logged and leaves the report pending.
    void archive(const PendingReport& report, std::string_view folderName) override;

private:
    std::vector<std::string> suppressedSignatures() const;

    FolderSource pendingFolder_;
    runtime::UserDefaults& defaults_;
    platform::Desktop& desktop_;
    platform::Clipboard& clipboard_;
    runtime::Scheduler& scheduler_;
    MailSettings mail_;
};

} // namespace velmo::crashreport
