#include "app/AlertBox.h"

#include <QMessageBox>

namespace velmo::app {

AlertBox::~AlertBox() {
    delete box_.data();
}

QMessageBox* AlertBox::current() const {
    return box_.data();
}

void AlertBox::show(const std::string& text) {
    if (box_) {
        box_->raise();
        box_->activateWindow();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, "Velmo", QString::fromStdString(text),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box_ = box;
    // Window-modal to nothing and never run in a nested loop: the app goes on sampling while
    // the alert waits for the user.
    box->open();
}

} // namespace velmo::app
