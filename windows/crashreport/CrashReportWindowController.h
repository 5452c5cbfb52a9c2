#pragma once

#include "core/CrashReportPresenter.h"
#include "crashreport/PendingReport.h"
#include "runtime/CancelToken.h"
#include "runtime/Scheduler.h"
#include "windows/common/OnboardingTheme.h"

#include <QPointer>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmo::crashreport {
class CrashReportStore;
}
namespace velmo::design {
class Kit;
}

namespace velmo::windows {

class CompanionWindow;
class CrashReportView;

// The one crash-report window. showPendingReport() offers the oldest pending report; "Send
// report" and "Not this time" dispose of it, close the window and, a quarter of a second later,
// offer the next one, until none is left. Closing the window by its close button leaves the
// report pending for the next launch and offers nothing more. Main thread only.
class CrashReportWindowController final : public core::CrashReportPresenter {
public:
    static constexpr std::chrono::milliseconds kReofferDelay{250};

    struct Dependencies {
        design::Kit& kit;
        runtime::Scheduler& scheduler;
        crashreport::CrashReportStore& reports;
        // How a crash's time reads: the user's locale and zone when empty (tests fix them).
        std::string dateLocale;
        std::string dateZone;
    };

    explicit CrashReportWindowController(Dependencies deps);
    ~CrashReportWindowController() override;
    CrashReportWindowController(const CrashReportWindowController&) = delete;
    CrashReportWindowController& operator=(const CrashReportWindowController&) = delete;

    // Shows the oldest pending report, or brings an open window forward with the report it
    // shows; does nothing when no report is pending.
    void showPendingReport() override;
    // The view's two choices: dispose of the shown report, close, offer the next one later.
    void handleSend();
    void handleDismiss();
    // Closes the window and forgets it and its report; offers nothing.
    void close();

    CompanionWindow* window() const { return window_; }
    CrashReportView* view() const { return view_; }
    const std::optional<crashreport::PendingReport>& currentReport() const { return current_; }

private:
    enum class Choice { send, dismiss };

    void dispose(Choice choice);
    void open(const crashreport::PendingReport& report);
    void forget();

    Dependencies deps_;
    OnboardingTheme theme_;
    CompanionWindow* window_ = nullptr;
    CrashReportView* view_ = nullptr;
    std::optional<crashreport::PendingReport> current_;
    // Reports sent or dismissed in this run. A move that failed leaves one pending, and it must
    // not come back at once (each Send would open another mail): it waits for the next launch.
    std::set<std::string> disposed_;
    // Windows closed but not yet deleted: deleted with the controller at the latest.
    std::vector<QPointer<CompanionWindow>> leaving_;
    runtime::Cancellable reoffer_;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::windows
