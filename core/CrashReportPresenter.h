#pragma once

namespace velmo::core {

// The crash-report window as the shell drives it.
class CrashReportPresenter {
public:
    virtual ~CrashReportPresenter() = default;
    // Shows the oldest pending report, if there is one; nothing otherwise.
    virtual void showPendingReport() = 0;
};

} // namespace velmo::core
