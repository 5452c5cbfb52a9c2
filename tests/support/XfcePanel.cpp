#include "tests/support/XfcePanel.h"

#include "tests/support/EventLoop.h"
#include "tests/support/StatusItemProbe.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::test {
namespace {

// No first-run dialog: the channel holds a panel already. The separator takes the room the
// panel has, so the tray sits at the right end; square icons keep the tray's cell as tall as wide.
constexpr const char* kSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="%1"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
)";

QString connectionName() {
    static std::atomic<int> next{0};
    return QString("xfce-panel-probe-%1").arg(next++);
}

} // namespace

XfcePanel::XfcePanel(std::string home, QString busAddress)
    : home_(std::move(home)), busAddress_(std::move(busAddress)) {}

XfcePanel::~XfcePanel() {
    stop();
}

QProcessEnvironment XfcePanel::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
    // Caches and state go under the test's home too, never the machine's.
    env.insert("HOME", QString::fromStdString(home_));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(configHome()));
    for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        env.remove(v);
    }
    // No desktop session here: no session manager to register with, no accessibility bus.
    env.remove("SESSION_MANAGER");
    env.insert("NO_AT_BRIDGE", "1");
    return env;
}

void XfcePanel::writeSettings() const {
    const auto dir = std::filesystem::path(configHome()) / "xfce4/xfconf/xfce-perchannel-xml";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "xfce4-panel.xml") << QString(kSettings).arg(kSize).toStdString();
}

bool XfcePanel::startGroup(QProcess& process, const QString& program) {
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    // A group of its own, so stop() ends the processes it starts in turn as well.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(program, {});
    return process.waitForStarted(5000);
}

bool XfcePanel::nameOwned(const QString& name) const {
    const QString id = connectionName();
    bool owned = false;
    {
        auto bus = QDBusConnection::connectToBus(busAddress_, id);
        owned = bus.isConnected() && bus.interface()->isServiceRegistered(name).value();
    }
    QDBusConnection::disconnectFromBus(id);
    return owned;
}

bool XfcePanel::hostRegistered() const {
    const QString id = connectionName();
    bool registered = false;
    {
        auto bus = QDBusConnection::connectToBus(busAddress_, id);
        registered = watcherProperty(bus, "IsStatusNotifierHostRegistered").toBool();
    }
    QDBusConnection::disconnectFromBus(id);
    return registered;
}

bool XfcePanel::start(int deadlineMs) {
    // The panel runs its plugin in a process of its own: when the panel ends, that process comes
    // to this one rather than to whatever reaps orphans here, whenever it gets round to it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    writeSettings();
    if (!startGroup(xfconfd_, kXfconfd) ||
        !waitUntil([this] { return nameOwned("org.xfce.Xfconf"); }, deadlineMs)) {
        return false;
    }
    // Toolkits look for a registered host once, when their tray item is made: the app may start
    // only once the panel's tray is up.
    return startGroup(panel_, "xfce4-panel") &&
           waitUntil([this] { return hostRegistered(); }, deadlineMs);
}

void XfcePanel::endGroup(QProcess& process) {
    const auto group = static_cast<pid_t>(process.processId());
    if (group <= 0) {
        return;
    }
    // All of the group at once: nothing here is worth saving, and a panel that saw its plugin's
    // process end before its own would start the plugin again.
    ::kill(-group, SIGKILL);
    process.waitForFinished(5000);
    // What the leader started was handed to this process as it died (see start()): reap it, so
    // none of it is left holding a connection to the X server or the bus.
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 5000) {
        const pid_t reaped = ::waitpid(-group, nullptr, WNOHANG);
        if (reaped < 0) {
            break; // none left
        }
        if (reaped == 0) {
            QThread::msleep(10);
        }
    }
}

void XfcePanel::stop() {
    endGroup(panel_);
    endGroup(xfconfd_);
}

} // namespace velmo::test
