#pragma once

#include <QPointer>
#include <string>

class QMessageBox;

namespace velmo::app {

// The informational alert of the tray's actions: titled "Velmo", one "OK" button, one at a time.
class AlertBox {
public:
    AlertBox() = default;
    ~AlertBox();
    AlertBox(const AlertBox&) = delete;
    AlertBox& operator=(const AlertBox&) = delete;

    // Shows `text`, or raises the alert already on screen (a second press of the hot key while
    // it shows adds nothing). Returns at once.
    void show(const std::string& text);

    // The alert on screen, if any.
    QMessageBox* current() const;

private:
    QPointer<QMessageBox> box_;
};

} // namespace velmo::app
