// Idle cost of the real monitor on its 15-second cadence: processor time of the whole process
// (CLOCK_PROCESS_CPUTIME_ID) and its context switches, over 5 minutes by default.
//
//   monitor_idle_bench [--idle-seconds=N]      (or VELMO_IDLE_BENCH_SECONDS=N)
//
// Other arguments (those meant for the Google Benchmark programs) are ignored. Run it under
// Xvfb with no other clients to match the budget's setting.
#include "core/AppSettings.h"
#include "monitor/IdleAppTracker.h"
#include "monitor/SystemMonitor.h"
#include "platform/linux/DesktopCatalogue.h"
#include "platform/linux/DesktopInstalledApps.h"
#include "platform/linux/EwmhWindowList.h"
#include "platform/linux/LinuxRunningAppRegistry.h"
#include "platform/linux/ProcCpuSource.h"
#include "platform/linux/ProcMemorySource.h"
#include "platform/linux/ProcProcessSource.h"
#include "platform/linux/SysThermalSource.h"
#include "runtime/QtScheduler.h"
#include "runtime/UserDefaults.h"
#include "runtime/XdgPaths.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace velmo;

namespace {

struct Usage {
    double cpuSeconds = 0;
    long voluntary = 0;
    long involuntary = 0;
};

Usage usageNow() {
    Usage u;
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    u.cpuSeconds = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    u.voluntary = ru.ru_nvcsw;
    u.involuntary = ru.ru_nivcsw;
    return u;
}

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 300;
    if (const char* fromEnv = std::getenv("VELMO_IDLE_BENCH_SECONDS")) {
        seconds = std::max(15, std::atoi(fromEnv));
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--idle-seconds=", 0) == 0) {
            seconds = std::max(15, std::atoi(arg.c_str() + 15));
        }
    }
    // Qt must not see the other programs' flags.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);

    runtime::QtScheduler sched;
    runtime::MemoryDefaults defaults; // never the user's own settings
    core::AppSettings settings(defaults, sched);
    const runtime::XdgPaths paths;
    platform::ProcMemorySource memory(platform::SysRoot{});
    platform::ProcCpuSource cpu(platform::SysRoot{});
    platform::SysThermalSource thermal(platform::SysRoot{});
    platform::ProcProcessSource processes(platform::SysRoot{});
    auto catalogue = platform::DesktopCatalogue::forSession(env);
    std::unique_ptr<platform::WindowList> windows;
    if (env("DISPLAY")) {
        windows = std::make_unique<platform::EwmhWindowList>(env);
    }
    platform::LinuxRunningAppRegistry registry(sched, processes, catalogue, std::move(windows),
                                               static_cast<int>(::getpid()));
    platform::DesktopInstalledApps installed(catalogue);
    monitor::IdleAppTracker idle(sched, registry, defaults);
    monitor::SystemMonitor systemMonitor(
        sched, monitor::MonitorSources{memory, cpu, thermal, processes, registry, installed}, idle,
        settings.idleThresholdMinutes.published(), paths.home());

    // As at launch: one pass, then the idle cadence. Start-up is not counted.
    systemMonitor.refresh();
    systemMonitor.startTimer();
    const Usage start = usageNow();
    const auto wallStart = std::chrono::steady_clock::now();
    auto stop = sched.after(std::chrono::seconds(seconds) + std::chrono::milliseconds(500),
                            [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    const Usage end = usageNow();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    const int passes = seconds / 15;
    const double cpuSeconds = end.cpuSeconds - start.cpuSeconds;
    const long switches = (end.voluntary - start.voluntary) + (end.involuntary - start.involuntary);
    std::printf("monitor_idle_bench: %.1f s on the idle cadence, %d passes\n", wall, passes);
    std::printf("  cpu_seconds        %.6f\n", cpuSeconds);
    std::printf("  cpu_percent_of_one_core %.5f %% (budget 0.05 %%)\n", 100.0 * cpuSeconds / wall);
    std::printf("  cpu_ms_per_pass    %.3f\n", passes ? 1000.0 * cpuSeconds / passes : 0.0);
    std::printf("  context_switches   %ld (voluntary %ld, involuntary %ld)\n", switches,
                end.voluntary - start.voluntary, end.involuntary - start.involuntary);
    std::printf("  switches_per_pass  %.2f (budget 2)\n",
                passes ? static_cast<double>(switches) / passes : 0.0);
    std::printf("  ring_progress      %.3f\n", systemMonitor.ringProgress.get());
    return 0;
}
