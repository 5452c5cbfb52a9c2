#pragma once

#include "core/CrashReportPresenter.h"

namespace velmo::app {

// Stand-ins for the windows that later work builds: each says in the log what it was asked.

class StandInCrashReportWindow final : public core::CrashReportPresenter {
public:
    void showPendingReport() override;
};

} // namespace velmo::app
