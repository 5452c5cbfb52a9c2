#include "platform/linux/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>

namespace velmo::platform {

void QtClipboard::setText(const std::string& text) {
    // Asked at each use: the clipboard belongs to the application object.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return;
    }
    // A fresh holder with only plain text, so nothing richer copied earlier is pasted instead.
    auto data = std::make_unique<QMimeData>();
    data->setText(QString::fromStdString(text));
    clipboard->setMimeData(data.release(), QClipboard::Clipboard);
}

} // namespace velmo::platform
