#include "platform/linux/LinuxDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace velmo::platform {

bool LinuxDesktop::openUrl(const std::string& url) {
    if (!isOpenableUrl(url)) {
        return false;
    }
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

bool LinuxDesktop::revealFile(const std::string& path) {
    const QString file = QString::fromStdString(path);
    const QUrl fileUrl = QUrl::fromLocalFile(file);
    auto msg = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                              "/org/freedesktop/FileManager1",
                                              "org.freedesktop.FileManager1", "ShowItems");
    msg << QStringList{fileUrl.toString()} << QString();
    const auto reply = QDBusConnection::sessionBus().call(msg, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

} // namespace velmo::platform
