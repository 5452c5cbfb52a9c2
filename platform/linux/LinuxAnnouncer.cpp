#include "platform/linux/LinuxAnnouncer.h"

#include <QAccessible>
#include <QLabel>

namespace velmo::platform {

LinuxAnnouncer::LinuxAnnouncer(QWidget* host) {
    if (host) {
        label_ = new QLabel(host); // owned by the host window
    } else {
        owned_ = std::make_unique<QLabel>();
        label_ = owned_.get();
    }
    // Zero-sized rather than hidden: screen readers skip hidden widgets entirely.
    label_->setGeometry(0, 0, 0, 0);
    label_->setAccessibleName(QString());
}

LinuxAnnouncer::~LinuxAnnouncer() = default;

void LinuxAnnouncer::announce(const std::string& text) {
    if (!label_) {
        return;
    }
    label_->setAccessibleName(QString::fromStdString(text));
    QAccessibleEvent event(label_.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace velmo::platform
