// What the edge glow costs on a real X server with a compositing manager: breathing at ring
// value 0.95, then at rest at 0.5. Prints `name value` lines:
//
//   breathing_cpu_percent  breathing_paints_per_s  rest_cpu_percent  rest_paints
//
//   edge_glow_bench [--seconds=N]     (or VELMO_EDGE_GLOW_BENCH_SECONDS=N; N per phase, default 60)
//
// Other arguments (those meant for the Google Benchmark programs) are ignored. Exits 2, with the
// reason, without an X display or a compositing manager: the glow never maps without both.
#include "design/EdgeGlowController.h"
#include "platform/AppearanceSource.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/XcbCompositor.h"
#include "runtime/QtScheduler.h"

#include <QApplication>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace velmo;

namespace {

class LightLook final : public platform::AppearanceSource {
public:
    bool isDark() const override { return false; }
    runtime::Subscription subscribe(std::function<void(bool)>) override { return {}; }
};

// No application ever activates here.
class NoApps final : public platform::RunningAppRegistry {
public:
    std::vector<platform::RunningApp> runningApplications() const override { return {}; }
    const platform::RunningApp* applicationFor(int) const override { return nullptr; }
    std::optional<platform::RunningApp> frontmostApplication() const override { return {}; }
    bool hasWindowList() const override { return false; }
    std::set<int> onScreenWindowOwnerPids() const override { return {}; }
    bool requestQuit(const platform::RunningApp&) override { return false; }
    runtime::Subscription observe(std::function<void(const platform::AppEvent&)>) override {
        return {};
    }
    void noteProcess(const platform::ProcessFacts&) override {}
    void endProcessPass(const std::vector<int>&) override {}
};

double cpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int secondsFrom(int argc, char** argv) {
    int seconds = 60;
    if (const char* fromEnv = std::getenv("VELMO_EDGE_GLOW_BENCH_SECONDS")) {
        seconds = std::atoi(fromEnv);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--seconds=", 0) == 0) {
            seconds = std::atoi(arg.c_str() + 10);
        }
    }
    return std::max(1, seconds);
}

// Runs the event loop for `d`. A loop of its own: quitting the application would close every
// window, the overlay with them.
void runFor(runtime::Scheduler& sched, runtime::Duration d) {
    QEventLoop loop;
    auto stop = sched.after(d, [&loop] { loop.quit(); });
    loop.exec();
}

struct Phase {
    double cpuPercent = 0;
    std::size_t paints = 0;
    double seconds = 0;
};

Phase measure(runtime::Scheduler& sched, const design::EdgeGlowController& glow, int seconds) {
    const auto paints = [&] { return glow.view() ? glow.view()->paints() : 0; };
    const double cpu0 = cpuSeconds();
    const auto paints0 = paints();
    const auto t0 = sched.now();
    runFor(sched, std::chrono::seconds(seconds));
    Phase p;
    p.seconds = std::chrono::duration<double>(sched.now() - t0).count();
    p.cpuPercent = 100 * (cpuSeconds() - cpu0) / p.seconds;
    p.paints = paints() - paints0;
    return p;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = secondsFrom(argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "edge_glow_bench: needs an X display (DISPLAY is not set)\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt must not see the other programs' flags.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (QGuiApplication::platformName() != "xcb") {
        std::fprintf(stderr, "edge_glow_bench: needs an X display (Qt platform is %s)\n",
                     qPrintable(QGuiApplication::platformName()));
        return 2;
    }
    platform::XcbCompositor compositor;
    if (!compositor.running()) {
        std::fprintf(stderr, "edge_glow_bench: needs a compositing manager (run xcompmgr)\n");
        return 2;
    }
    runtime::QtScheduler sched;
    design::AnimationClock clock(sched);
    LightLook look;
    design::Kit kit(clock, look);
    platform::QtScreens screens(sched);
    NoApps apps;
    runtime::Published<double> ring(sched, 0.95);
    runtime::Published<double> calm(sched, 0.0);
    design::EdgeGlowController glow(kit, compositor, screens, apps);
    glow.enable(ring, calm);

    runFor(sched, std::chrono::seconds(2)); // faded in
    if (!glow.shown()) {
        std::fprintf(stderr, "edge_glow_bench: the glow did not show\n");
        return 1;
    }
    const Phase breathing = measure(sched, glow, seconds);
    ring.set(0.5);
    runFor(sched, std::chrono::seconds(2)); // faded out and unmapped
    const Phase rest = measure(sched, glow, seconds);

    std::printf("breathing_cpu_percent %.4f\n", breathing.cpuPercent);
    std::printf("breathing_paints_per_s %.3f\n",
                static_cast<double>(breathing.paints) / breathing.seconds);
    std::printf("rest_cpu_percent %.4f\n", rest.cpuPercent);
    std::printf("rest_paints %zu\n", rest.paints);
    std::fprintf(stderr,
                 "edge_glow_bench: %d s per phase; budgets: breathing <= 1 %% of one core, at "
                 "rest 0 paints and <= 0.05 %%\n",
                 seconds);
    return 0;
}
