/*
 * Builds the About dialog on the first show and keeps only a guarded pointer to it. The dialog
 * deletes itself on close, which empties the pointer, so the next show builds a fresh one. While a
 * dialog is on screen, show only brings it forward. The dialog has no parent, so the destructor
 * deletes any dialog still open.
 */
#include "app/AboutBox.h"

#include "shell/DesktopActions.h"
#include "windows/common/WindowFront.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace velmo::app {
namespace {

// Plain text, so a version or build string is shown as written and never read as markup.
QLabel* centredLabel(const QString& text, QWidget& parent) {
    auto* label = new QLabel(text, &parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

AboutBox::~AboutBox() {
    // Once the dialog has closed and deleted itself, data() is null and deleting null does
    // nothing.
    delete box_.data();
}

QDialog* AboutBox::current() const {
    return box_.data();
}

void AboutBox::show() {
    // The QPointer goes null once WA_DeleteOnClose has destroyed the dialog, so a closed box is
    // rebuilt here.
    if (box_) {
        windows::bringToFront(*box_);
        return;
    }
    auto* box = new QDialog();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(kTitle);
    // A title and a close button: nothing to minimise or maximise.
    box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(6);
    auto* icon = new QLabel(box);
    icon->setObjectName("icon");
    icon->setAlignment(Qt::AlignHCenter);
    // The application's window icon, drawn at 64 × 64.
    icon->setPixmap(QApplication::windowIcon().pixmap(kIconSide, kIconSide));
    layout->addWidget(icon);
    layout->addSpacing(6);

    auto* name = centredLabel(QStringLiteral("Velmo"), *box);
    name->setObjectName("name");
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    name->setFont(bold);
    layout->addWidget(name);
    auto* version = centredLabel(
        QString::fromStdString(shell::DesktopActions::aboutText(version_, build_)), *box);
    version->setObjectName("version");
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version);
    layout->addSpacing(12);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    layout->addWidget(buttons);

    box->setFixedWidth(kWidth);
    // Taken after every widget is in the layout, so the fixed height fits the content exactly at
    // the fixed width.
    box->setFixedHeight(box->sizeHint().height());
    box_ = box;
    windows::centreOnPrimaryScreen(*box);
    // Never run in a nested loop: the app goes on sampling while the box waits for the user.
    windows::bringToFront(*box);
}

} // namespace velmo::app
