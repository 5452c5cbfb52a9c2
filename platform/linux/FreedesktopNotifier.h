#pragma once

#include "platform/Notifier.h"
#include "runtime/Scheduler.h"

#include <QDBusConnection>
#include <memory>

namespace velmo::platform {

// Notifications through the desktop's org.freedesktop.Notifications service. Every notification
// also offers the "default" action (a click on its body). Actions are taken only from the bus
// name that accepted the notification and only for notifications we posted.
class FreedesktopNotifier final : public Notifier {
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";

    FreedesktopNotifier(QDBusConnection bus, runtime::Scheduler& scheduler);
    ~FreedesktopNotifier() override;
    FreedesktopNotifier(const FreedesktopNotifier&) = delete;
    FreedesktopNotifier& operator=(const FreedesktopNotifier&) = delete;

    void setCategories(std::vector<NotificationCategory> categories) override;
    void requestAuthorization(PermissionCompletion done) override;
    void post(NotificationRequest request, PostCompletion done) override;
    void setResponseHandler(std::function<void(const NotificationResponse&)> handler) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace velmo::platform
