// Runs under Xvfb with openbox (the "desktop" label): the built app, with a home folder of the
// test's own and onboarding finished, is killed by SIGSEGV; the next start, each on a private
// session bus of its own, offers the report in its window, and Escape files it away for good.
#include "app/AppDelegate.h"
#include "tests/support/EventLoop.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/PrivateRunSkip.h"
#include "tests/support/TempDir.h"
#include "tests/support/TrayHost.h"
#include "tests/support/VelmoProcess.h"
#include "tests/support/XClient.h"
#include "tests/support/XScreen.h"
#include "windows/crashreport/CrashReportWindowController.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>

using namespace velmo;
using test::saveRender;
using test::screenImage;
using test::velmoWindows;
using test::windowImage;
namespace fs = std::filesystem;

namespace {

constexpr int kStartDeadline = 15000; // generous: a loaded machine may be slow to start the app
constexpr int kWindowDeadline = 30000;

// The report files in one of the crash-report folders.
std::vector<std::string> reportsIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.path().extension() == ".txt") {
            names.push_back(e.path().filename().string());
        }
    }
    return names;
}

// Whether the process has a handler for SIGSEGV in place, from its status.
bool catchesSegv(qint64 pid) {
    const std::string status = test::readAll("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find("SigCgt:\t");
    return at != std::string::npos &&
           (std::stoull(status.substr(at + 8, 16), nullptr, 16) >> (SIGSEGV - 1) & 1) != 0;
}

struct CrashReportDesktop : ::testing::Test {
    test::TempDir home;
    std::unique_ptr<test::PrivateBus> bus;
    std::unique_ptr<test::TrayHost> tray;
    test::VelmoProcess app{VELMO_EXE};

    std::string folder(const std::string& name) const {
        return home.file(".local/share/velmo/CrashReports/" + name);
    }

    void SetUp() override { VELMO_SKIP_WITHOUT_PRIVATE_RUN(); }
    void TearDown() override { stopApp(); }

    // Each start gets a bus of its own, as a new login session would.
    void startApp() {
        tray.reset();
        bus = std::make_unique<test::PrivateBus>();
        ASSERT_TRUE(bus->started());
        tray = std::make_unique<test::TrayHost>(*bus);
        ASSERT_TRUE(app.start(home, bus->address()));
        ASSERT_TRUE(test::waitUntil([this] { return appIsUp(); }, kStartDeadline))
            << "velmo did not take its name on the bus";
    }
    void stopApp() { app.stop(); }
    // The app holds its single-instance name on the bus: it is up and running.
    bool appIsUp() {
        auto client = bus->connect("crash-report-desktop");
        return client.interface()->isServiceRegistered("com.qv.velmo");
    }
    // The one visible "Velmo" window, once it has come.
    std::optional<xcb_window_t> waitForWindow() {
        std::vector<xcb_window_t> windows;
        if (!test::waitUntil(
                [&] {
                    windows = velmoWindows();
                    return !windows.empty();
                },
                kWindowDeadline)) {
            return std::nullopt;
        }
        EXPECT_EQ(windows.size(), 1u);
        return windows.front();
    }
    // No window comes of what the app had timed when it was last seen answering from its loop
    // (its launch over, or a report disposed of): it answers again once that is due.
    void expectNoWindowOnceDue(std::chrono::milliseconds due) {
        ASSERT_TRUE(tray->appAnswers(kStartDeadline)) << "the app does not answer";
        QElapsedTimer since;
        since.start();
        test::waitUntil([&] { return since.elapsed() > due.count(); }, kWindowDeadline);
        ASSERT_TRUE(tray->appAnswers(kStartDeadline)) << "the app does not answer";
        EXPECT_TRUE(velmoWindows().empty());
    }
};

TEST_F(CrashReportDesktop, ACrashIsOfferedAtTheNextStartAndEscapeFilesItAway) {
    test::VelmoProcess::finishOnboarding(home);

    // The crash.
    startApp();
    const qint64 pid = app.processId();
    ASSERT_TRUE(test::waitUntil([pid] { return catchesSegv(pid); }, kStartDeadline));
    ::kill(static_cast<pid_t>(pid), SIGSEGV);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::CrashExit);
    const auto written = reportsIn(folder("pending"));
    ASSERT_EQ(written.size(), 1u) << "the crash capture wrote no report";

    // The next start offers it.
    startApp();
    const auto window = waitForWindow();
    ASSERT_TRUE(window) << "no visible window titled Velmo within 30 s";
    const QImage image =
        test::stillImage([w = *window] { return windowImage(w); }, kWindowDeadline);
    ASSERT_FALSE(image.isNull()) << "the window never held still";
    saveRender(image, VELMO_RENDER_DIR, "desktop-crash-report");
    saveRender(screenImage(), VELMO_RENDER_DIR, "desktop-crash-report-screen");
    EXPECT_EQ(image.size(), QSize(460, 600));

    // Escape: "Not this time".
    ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", QString::number(*window)}));
    ASSERT_TRUE(test::xdotool({"key", "--clearmodifiers", "Escape"}));
    EXPECT_TRUE(test::waitUntil([&] { return !reportsIn(folder("dismissed")).empty(); }, 5000));
    EXPECT_EQ(reportsIn(folder("dismissed")), written);
    EXPECT_TRUE(reportsIn(folder("pending")).empty());
    expectNoWindowOnceDue(windows::CrashReportWindowController::kReofferDelay);
    EXPECT_TRUE(app.running());
    stopApp();

    // And the start after that has nothing to offer.
    startApp();
    expectNoWindowOnceDue(app::AppDelegate::kCrashReportDelay);
    EXPECT_TRUE(app.running());
    EXPECT_EQ(reportsIn(folder("dismissed")), written);
}

} // namespace
