#include "windows/crashreport/CrashReportWindowController.h"

#include "crashreport/CrashReportStore.h"
#include "crashreport/CrashReporter.h"
#include "crashreport/ReportDate.h"
#include "windows/common/CompanionWindow.h"
#include "windows/crashreport/CrashReportView.h"

#include <algorithm>

namespace velmo::windows {

CrashReportWindowController::CrashReportWindowController(Dependencies deps)
    : deps_(std::move(deps)) {}

CrashReportWindowController::~CrashReportWindowController() {
    lifetime_.cancel();
    reoffer_.cancel();
    // The view holds the kit and the reports, which go with the controller: no window may wait
    // for a later pass now.
    delete window_;
    for (const auto& w : leaving_) {
        delete w.data();
    }
}

void CrashReportWindowController::showPendingReport() {
    auto reports = deps_.reports.pendingReports();
    std::erase_if(reports, [this](const crashreport::PendingReport& r) {
        return disposed_.count(r.path) > 0;
    });
    if (reports.empty()) {
        return;
    }
    if (window_ != nullptr) {
        // The open window keeps the report it shows.
        window_->present();
        return;
    }
    open(reports.front());
}

void CrashReportWindowController::open(const crashreport::PendingReport& report) {
    current_ = report;
    const std::string date = crashreport::mediumDateShortTime(
        report.timestamp.time_since_epoch().count(), deps_.dateLocale, deps_.dateZone);
    auto view = std::make_unique<CrashReportView>(
        deps_.kit, theme_, report, date, deps_.reports,
        CrashReportView::Actions{[this] { handleSend(); }, [this] { handleDismiss(); }});
    view_ = view.get();

    auto* window = new CompanionWindow();
    window_ = window;
    window->setOnClosed([this, window] {
        // By any means, the close button included: the report stays pending, nothing follows.
        if (window_ == window) {
            forget();
        }
    });
    std::function<void()> sendByDefault;
    if (view_->offersSending()) {
        sendByDefault = [v = view_] { v->send(); };
    }
    window->setContent(std::move(view), std::move(sendByDefault));
    // Return goes to the window's default action, not to the first control.
    view_->setFocus();
    window->present();
}

void CrashReportWindowController::handleSend() {
    dispose(Choice::send);
}

void CrashReportWindowController::handleDismiss() {
    dispose(Choice::dismiss);
}

void CrashReportWindowController::dispose(Choice choice) {
    if (!current_) {
        close();
        return;
    }
    const crashreport::PendingReport report = *current_;
    disposed_.insert(report.path);
    if (choice == Choice::send) {
        deps_.reports.send(report);
    } else {
        deps_.reports.archive(report, crashreport::CrashReporter::kDismissed);
    }
    close();
    reoffer_ = deps_.scheduler.after(kReofferDelay, [this, alive = lifetime_.token()] {
        if (!alive.cancelled()) {
            showPendingReport();
        }
    });
}

void CrashReportWindowController::close() {
    CompanionWindow* window = window_;
    forget();
    if (window != nullptr) {
        window->close(); // deleted on a later pass
    }
}

void CrashReportWindowController::forget() {
    std::erase_if(leaving_, [](const QPointer<CompanionWindow>& w) { return w.isNull(); });
    if (window_ != nullptr) {
        leaving_.emplace_back(window_);
    }
    window_ = nullptr;
    view_ = nullptr;
    current_.reset();
}

} // namespace velmo::windows
