#pragma once

#include "platform/Announcer.h"

#include <QPointer>
#include <memory>

class QLabel;
class QWidget;

namespace velmo::platform {

// Qt has no announcement event, so a hidden label inside the host window takes the text as its
// accessible name and raises an alert, which screen readers speak.
class LinuxAnnouncer final : public Announcer {
public:
    // With no host the label lives on its own (a tray app may have no window yet).
    explicit LinuxAnnouncer(QWidget* host = nullptr);
    ~LinuxAnnouncer() override;

    void announce(const std::string& text) override;

private:
    std::unique_ptr<QLabel> owned_;
    QPointer<QLabel> label_;
};

} // namespace velmo::platform
