#include "startup/views/RowConfirmation.h"

#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace velmo::startup {

void MessageBoxConfirmationPresenter::present(QWidget& owner, const RowConfirmation& confirmation,
                                              std::function<void(bool)> answer) {
    // A child of the asking row: it goes away with the row, and the row's window is the one it
    // keeps modal.
    auto* box = new QMessageBox(&owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(confirmation.title);
    box->setText(confirmation.title);
    box->setInformativeText(confirmation.message);
    QPushButton* confirm = box->addButton(confirmation.actionLabel, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    auto once = std::make_shared<std::function<void(bool)>>(std::move(answer));
    QObject::connect(box, &QMessageBox::finished, box, [box, confirm, once](int) {
        if (auto fn = std::exchange(*once, nullptr)) {
            fn(box->clickedButton() == confirm);
        }
    });
    box->open();
}

} // namespace velmo::startup
