/*
 * Implements the crash-report store over files in a pending folder and a suppressed-signature list
 * in user defaults. pendingReports reads every file afresh and builds a PendingReport with its
 * time, summary and signature, then sorts and filters the list. send builds a mail link and, once
 * one opens, calls archive to move the file beside "pending". suppress rewrites the stored list.
 * Nothing is cached between calls: the folder source is asked on each listing and each archive,
 * and the suppressed list is re-read every time.
 */
#include "crashreport/CrashReporter.h"

#include "core/BuildInfo.h"
#include "crashreport/ReportFolder.h"
#include "crashreport/ReportText.h"
#include "diagnostics/Diagnostics.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "protocol/Utf8.h"
#include "runtime/Files.h"
#include "runtime/Log.h"
#include "runtime/Scheduler.h"
#include "runtime/UserDefaults.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>

#ifndef VELMO_SUPPORT_EMAIL
#error "VELMO_SUPPORT_EMAIL comes from the build (cmake/Velmo.cmake)"
#endif

namespace velmo::crashreport {
namespace {

using runtime::Log;
namespace logcat = runtime::logcat;

// The key as a std::string, built once at namespace scope and used for every defaults call.
const std::string kSuppressedKey(CrashReporter::kSuppressedSignaturesKey);

// The text after the last slash, or the whole path when it has none; used only in log messages.
std::string lastComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

CrashReporter::CrashReporter(FolderSource pendingFolder, runtime::UserDefaults& defaults,
                             platform::Desktop& desktop, platform::Clipboard& clipboard,
                             runtime::Scheduler& scheduler, MailSettings mail)
    : pendingFolder_(std::move(pendingFolder)), defaults_(defaults), desktop_(desktop),
      clipboard_(clipboard), scheduler_(scheduler), mail_(std::move(mail)) {}

MailSettings CrashReporter::mailOfThisBuild() {
    return {VELMO_SUPPORT_EMAIL, std::string(core::buildVersion()),
            std::string(core::buildNumber())};
}

CrashReporter::FolderSource
CrashReporter::pendingFolderOf(const diagnostics::Diagnostics& diagnostics) {
    // The lambda holds `diagnostics` by reference and asks it for the folder on every call, which
    // is why `diagnostics` must outlive the reporter.
    return [&diagnostics] { return diagnostics.pendingReportsFolder(); };
}

std::vector<PendingReport> CrashReporter::pendingReports() const {
    // One time, floored to milliseconds, for the whole listing. It is the last fallback, used only
    // when neither the file name nor the modification time gives a time.
    const ReportTime listedAt = std::chrono::floor<std::chrono::milliseconds>(scheduler_.wallNow());
    std::vector<PendingReport> reports;
    for (const ReportFile& file : reportFilesIn(pendingFolder_())) {
        auto read = runtime::tryReadFile(file.path);
        // A file that cannot be read, or is not valid UTF-8, is logged at debug level and skipped;
        // it stays in the folder.
        if (!read.bytes || !protocol::isValidUtf8(*read.bytes)) {
            Log::debug(logcat::crashReporter,
                       fmt::format("Skipping crash report {}: {}", file.name,
                                   read.bytes ? "not valid UTF-8" : read.error));
            continue;
        }
        PendingReport report;
        report.path = file.path;
        // The time comes from the file name first, then the file's modification time, then the
        // listing time.
        report.timestamp =
            timestampFromFileName(file.name).value_or(file.modified.value_or(listedAt));
        report.summary = reportSummary(*read.bytes);
        report.signature = signature(*read.bytes);
        report.body = std::move(*read.bytes);
        reports.push_back(std::move(report));
    }
    // Stable on file-name order: equal times come out alike on every run.
    std::stable_sort(
        reports.begin(), reports.end(),
        [](const PendingReport& a, const PendingReport& b) { return a.timestamp < b.timestamp; });
    // Filtering happens after sorting, so suppressed reports keep their place on disk; each report
    // is checked by a linear search of the list.
    const auto suppressed = suppressedSignatures();
    std::erase_if(reports, [&](const PendingReport& r) {
        return std::find(suppressed.begin(), suppressed.end(), r.signature) != suppressed.end();
    });
    return reports;
}

bool CrashReporter::canSend() const {
    return !mail_.supportEmail.empty();
}

bool CrashReporter::send(const PendingReport& report) {
    if (!canSend()) {
        Log::error(logcat::crashReporter,
                   fmt::format("No support address to mail crash report {} to; it stays pending",
                               lastComponent(report.path)));
        return false;
    }
    // The opener only says it started; whether a mail was composed is not ours to know.
    if (const auto full = mailtoLink(mail_, report.body); full && desktop_.openUrl(*full)) {
        archive(report, kSent);
        return true;
    }
    Log::info(logcat::crashReporter,
              fmt::format("Crash report {} goes on the clipboard, with a shorter mail link",
                          lastComponent(report.path)));
    // The body goes on the clipboard before the short link is tried, so it is there even when that
    // link fails.
    clipboard_.setText(report.body);
    const auto shortLink = subjectOnlyLink(mail_);
    if (shortLink && desktop_.openUrl(*shortLink)) {
        archive(report, kSent);
    } else {
        // Nothing reached the user but the clipboard, which they were never told about: offer
        // the report again rather than file it as sent.
        Log::error(logcat::crashReporter,
                   fmt::format("No mail link opened for crash report {}; it stays pending",
                               lastComponent(report.path)));
    }
    // Both clipboard outcomes return false; only archiving differs between them.
    return false;
}

void CrashReporter::suppress(const std::string& signature) {
    const auto stored = suppressedSignatures();
    // The set removes duplicates and sorts, so stored ["b", "a"] plus "a" is written back as ["a",
    // "b"]. Entries that were not strings were already dropped by suppressedSignatures, so
    // rewriting the list removes them from the store.
    std::set<std::string> set(stored.begin(), stored.end());
    set.insert(signature);
    runtime::DefaultsArray array(set.begin(), set.end());
    defaults_.set(kSuppressedKey, std::move(array));
    Log::info(logcat::crashReporter, fmt::format("Suppressed crash signature {}", signature));
}

void CrashReporter::archive(const PendingReport& report, std::string_view folderName) {
    // Reports only ever move beside "pending", never up or across the tree.
    const bool oneComponent = !folderName.empty() && folderName != "." && folderName != ".." &&
                              folderName.find('/') == std::string_view::npos;
    const std::string folder = parentFolder(pendingFolder_()) + "/" + std::string(folderName);
    // A name that fails the check never reaches moveFileInto and is logged as an error instead.
    const auto error = oneComponent ? moveFileInto(report.path, folder)
                                    : std::optional<std::string>("not a folder name");
    if (error) {
        Log::error(logcat::crashReporter,
                   fmt::format("Failed to move crash report {} into {}: {}",
                               lastComponent(report.path), folderName, *error));
    }
}

std::vector<std::string> CrashReporter::suppressedSignatures() const {
    std::vector<std::string> signatures;
    // A missing key reads as an empty array; elements that are not strings are skipped.
    for (const runtime::DefaultsValue& v :
         defaults_.array(kSuppressedKey).value_or(runtime::DefaultsArray{})) {
        if (const auto* s = v.as<std::string>()) {
            signatures.push_back(*s);
        }
    }
    return signatures;
}

} // namespace velmo::crashreport
