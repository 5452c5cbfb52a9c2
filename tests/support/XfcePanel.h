#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <string>

namespace velmo::test {

// Debian's xfce4-panel as a desktop runs it, on the test's bus: one panel along the top edge
// holding a separator that expands and the status tray, so the tray is the last cell at the
// right end. Its systray plugin is a StatusNotifierWatcher and host (and an XEmbed tray).
//
// The panel reads its settings through xfconf, and the tests' bus starts no service, so xfconfd
// runs here too. Both run with `home` as their home and <home>/.config as XDG_CONFIG_HOME, where
// the panel's settings are written.
//
// Each runs in a process group of its own, the plugin's wrapper process included, and all of it
// ends with stop() or the object: the panel holds the watcher name and the X tray selection.
class XfcePanel {
public:
    static constexpr const char* kXfconfd = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd";
    static constexpr int kSize = 26; // the panel's height in pixels, its border aside

    XfcePanel(std::string home, QString busAddress);
    ~XfcePanel();
    XfcePanel(const XfcePanel&) = delete;
    XfcePanel& operator=(const XfcePanel&) = delete;

    // Writes the settings, starts xfconfd and then the panel; true once the tray's host is
    // registered with its watcher, so an app started now exports its item there.
    bool start(int deadlineMs);
    void stop();

    // The environment the panel runs in, for an app to share: the bus, the home folders.
    QProcessEnvironment environment() const;
    std::string configHome() const { return home_ + "/.config"; }

private:
    void writeSettings() const;
    bool nameOwned(const QString& name) const;
    bool hostRegistered() const;
    bool startGroup(QProcess& process, const QString& program);
    static void endGroup(QProcess& process);

    std::string home_;
    QString busAddress_;
    QProcess xfconfd_;
    QProcess panel_;
};

} // namespace velmo::test
