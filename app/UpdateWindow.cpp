#include "app/UpdateWindow.h"

#include "platform/Desktop.h"

#include <QMessageBox>
#include <QPushButton>

namespace velmo::app {

UpdateWindow::~UpdateWindow() {
    delete box_.data();
}

QMessageBox* UpdateWindow::freshBox() {
    delete box_.data();
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle("Velmo");
    // The feed's texts are shown as they are, never as markup.
    box->setTextFormat(Qt::PlainText);
    box_ = box;
    return box;
}

void UpdateWindow::showUpdate(const platform::UpdateInfo& update) {
    auto* box = freshBox();
    box->setIcon(QMessageBox::Information);
    box->setText(
        QString("Velmo %1 is available. You have %2.")
            .arg(QString::fromStdString(update.version), QString::fromStdString(currentVersion_)));
    box->setInformativeText(QString::fromStdString(update.notes));
    auto* download = box->addButton("Download", QMessageBox::AcceptRole);
    box->addButton("Later", QMessageBox::RejectRole);
    const std::string url = update.downloadUrl;
    QObject::connect(download, &QPushButton::clicked, box, [this, url] { desktop_.openUrl(url); });
    box->open();
}

void UpdateWindow::showNoUpdate() {
    auto* box = freshBox();
    box->setIcon(QMessageBox::Information);
    box->setText("You're up to date.");
    box->setInformativeText(
        QString("Velmo %1 is the newest version.").arg(QString::fromStdString(currentVersion_)));
    box->addButton(QMessageBox::Ok);
    box->open();
}

} // namespace velmo::app
