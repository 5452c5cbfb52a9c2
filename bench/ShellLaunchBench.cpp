// The whole app, as a user starts it: from start to its tray item, then its cost at rest.
//
//   shell_launch_bench [--idle-seconds=N]      (or VELMO_SHELL_BENCH_SECONDS=N; default 105)
//
// Starts the built velmo with a fresh profile on a private session bus whose only other client
// is a tray-item watcher of our own, under the X display it is given (./dev bench runs it under
// xvfb-run). Prints start_to_tray_ms, rss_kb after the idle time, idle_cpu_percent and
// switches_per_pass (all threads), both measured once start-up has settled: the first pass is
// done and the activation map the launch seeded has been written (30 s after start), so the
// figures are those of a velmo left alone. Other arguments are ignored.
#include "tests/support/FakeStatusNotifierWatcher.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace velmo;

namespace {

constexpr int kPassSeconds = 15;
// The first pass plus the deferred write of the activation map, rounded up to a whole pass.
constexpr int kSettleSeconds = 45;
constexpr int kMinimumSeconds = kSettleSeconds + 2 * kPassSeconds;

// Processor seconds of the whole process (all threads), from /proc/<pid>/stat.
double cpuSeconds(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) {
        fields >> skip;
    }
    long utime = 0;
    long stime = 0;
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long statusValue(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atol(line.c_str() + key.size());
        }
    }
    return 0;
}

// Context switches of every thread of the process.
long contextSwitches(qint64 pid) {
    long total = 0;
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const auto& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::string status = tasks.filePath(tid + "/status").toStdString();
        total += statusValue(status, "voluntary_ctxt_switches:") +
                 statusValue(status, "nonvoluntary_ctxt_switches:");
    }
    return total;
}

void waitFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

int idleSeconds(int argc, char** argv) {
    int seconds = kSettleSeconds + 4 * kPassSeconds;
    if (const char* fromEnv = std::getenv("VELMO_SHELL_BENCH_SECONDS")) {
        seconds = std::max(kMinimumSeconds, std::atoi(fromEnv));
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--idle-seconds=", 0) == 0) {
            seconds = std::max(kMinimumSeconds, std::atoi(arg.c_str() + 15));
        }
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = idleSeconds(argc, argv);
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "shell_launch_bench: needs an X display (run it under xvfb-run)\n");
        return 1;
    }
    test::TempDir home;
    test::PrivateBus bus;
    if (!bus.started()) {
        std::fprintf(stderr, "shell_launch_bench: cannot start a private bus\n");
        return 1;
    }
    auto* watcher = new test::FakeStatusNotifierWatcher;
    test::BusService watcherService(bus.address(), test::FakeStatusNotifierWatcher::kService,
                                    test::FakeStatusNotifierWatcher::kPath, watcher);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    env.insert("HOME", QString::fromStdString(home.path()));
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "WAYLAND_DISPLAY",
                          "QT_QPA_PLATFORM"}) {
        env.remove(v);
    }
    QProcess velmo;
    velmo.setProcessEnvironment(env);
    velmo.setStandardOutputFile(QProcess::nullDevice());
    velmo.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    velmo.start(VELMO_EXE, {});
    while (watcher->items().isEmpty() && clock.elapsed() < 10000) {
        QThread::usleep(500);
    }
    const double toTray = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const qint64 pid = velmo.processId();
    if (watcher->items().isEmpty() || pid <= 0) {
        std::fprintf(stderr, "shell_launch_bench: the tray item never registered\n");
        return 1;
    }

    const long switchesAtTray = contextSwitches(pid);
    waitFor(kSettleSeconds * 1000 - static_cast<int>(clock.elapsed()));
    const double cpuStart = cpuSeconds(pid);
    const long switchesStart = contextSwitches(pid);
    QElapsedTimer idle;
    idle.start();
    waitFor((seconds - kSettleSeconds) * 1000);
    const double wall = static_cast<double>(idle.elapsed()) / 1000.0;
    const double cpu = cpuSeconds(pid) - cpuStart;
    const long switches = contextSwitches(pid) - switchesStart;
    const long rss = statusValue("/proc/" + std::to_string(pid) + "/status", "VmRSS:");
    velmo.terminate();
    velmo.waitForFinished(5000);

    const double passes = wall / kPassSeconds;
    std::printf("shell_launch_bench: %d s after start, %.1f s idle measured\n", seconds, wall);
    std::printf("  start_to_tray_ms   %.1f (budget 300)\n", toTray);
    std::printf("  rss_kb             %ld (budget 40960)\n", rss);
    std::printf("  idle_cpu_percent   %.4f (budget 0.05)\n", 100.0 * cpu / wall);
    std::printf("  settle_switches    %ld (tray to %d s; not budgeted)\n",
                switchesStart - switchesAtTray, kSettleSeconds);
    std::printf("  switches_per_pass  %.2f (budget 2)\n",
                passes > 0 ? static_cast<double>(switches) / passes : 0.0);
    std::printf("  exit_code          %d\n", velmo.exitCode());
    return 0;
}
