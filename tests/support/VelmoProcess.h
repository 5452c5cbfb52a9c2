#pragma once

// The built app started as a user starts it, for the desktop tests that drive the real binary:
// with a home folder of the test's own (its settings under <home>/.config) and on the bus the
// test gives, drawing on the tests' X server. It runs with a /run of its own, so it reaches no
// helper the machine runs at the real socket path.
#include "core/StateKeys.h"
#include "runtime/PlistFileDefaults.h"
#include "tests/support/PrivateRun.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>

namespace velmo::test {

class VelmoProcess {
public:
    explicit VelmoProcess(QString exe) : exe_(std::move(exe)) {}
    ~VelmoProcess() { stop(); }
    VelmoProcess(const VelmoProcess&) = delete;
    VelmoProcess& operator=(const VelmoProcess&) = delete;

    // The profile of a user who has been through onboarding and its done screen: no window opens
    // at the start, the tray item is the whole app.
    static void finishOnboarding(const TempDir& home) {
        runtime::PlistFileDefaults defaults(home.file(".config/velmo/com.qv.velmo.plist"));
        defaults.set(core::kHasCompletedOnboardingKey, true);
        defaults.set(core::kHasSeenDoneScreenKey, true);
    }

    // Starts the app in `env` (the machine's own unless given) with `home` as its home and
    // `busAddress` as its session bus; true once the process runs.
    bool start(const TempDir& home, const QString& busAddress,
               QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        if (privateRunUnavailable()) {
            return false; // the test skips, saying why
        }
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        env.insert("HOME", QString::fromStdString(home.path()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.file(".config")));
        for (const char* v : {"XDG_STATE_HOME", "XDG_DATA_HOME", "WAYLAND_DISPLAY",
                              "XDG_SESSION_TYPE", core::kPreviewOnboardingVariable}) {
            env.remove(v);
        }
        if (previewOnboarding_) {
            env.insert(core::kPreviewOnboardingVariable, "1");
        }
        env.insert("QT_QPA_PLATFORM", "xcb");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The runner execs the app: the process's id is the app's.
        process_.start(privateRunner(), {exe_});
        return process_.waitForStarted(5000);
    }

    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(5000);
        }
    }

    // The lines of the app's diagnostics log under `home` that hold any of `words`, in their
    // order: what the app says it did, for a failure to show. The app is started with no
    // XDG_STATE_HOME, so the log is where the desktop's default puts it.
    static std::string diagnostics(const TempDir& home, std::initializer_list<std::string> words) {
        std::string out;
        std::istringstream lines(readAll(home.file(".local/state/velmo/diagnostics.log")));
        for (std::string line; std::getline(lines, line);) {
            if (std::any_of(words.begin(), words.end(), [&](const std::string& word) {
                    return line.find(word) != std::string::npos;
                })) {
                out += line + "\n";
            }
        }
        return out;
    }

    // The starts after this one open the onboarding's preview, as a developer asks for it.
    void previewOnboarding() { previewOnboarding_ = true; }

    bool running() const { return process_.state() == QProcess::Running; }
    qint64 processId() const { return process_.processId(); }
    bool waitForFinished(int ms) { return process_.waitForFinished(ms); }
    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }

private:
    QString exe_;
    QProcess process_;
    bool previewOnboarding_ = false;
};

} // namespace velmo::test
