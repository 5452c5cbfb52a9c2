#include "platform/linux/FreedesktopNotifier.h"

#include "runtime/CancelToken.h"
#include "runtime/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <fmt/format.h>
#include <map>

namespace velmo::platform {

namespace {

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// Servers that never send NotificationClosed must not make the table grow without end.
constexpr std::size_t kMaxTracked = 64;

struct Posted {
    std::string identifier;
    std::string category;
    QString owner; // the unique bus name that accepted it
};

} // namespace

// Receives the service's signals; Qt D-Bus delivers them only to slots.
class NotificationSignals : public QObject {
    Q_OBJECT
public:
    explicit NotificationSignals(FreedesktopNotifier::Impl* impl) : impl_(impl) {}

public slots:
    void actionInvoked(uint id, const QString& action, const QDBusMessage& message);
    void notificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    FreedesktopNotifier::Impl* impl_;
};

struct FreedesktopNotifier::Impl {
    QDBusConnection bus;
    runtime::Scheduler* sched;
    std::vector<NotificationCategory> categories;
    std::map<uint, Posted> posted;
    std::function<void(const NotificationResponse&)> handler;
    NotificationSignals receiver{this};
    runtime::Lifetime lifetime;

    Impl(QDBusConnection b, runtime::Scheduler& s) : bus(std::move(b)), sched(&s) {}

    QStringList actionsOf(const std::string& category) const {
        QStringList list{kDefaultNotificationAction, QString()};
        for (const auto& c : categories) {
            if (c.identifier == category) {
                for (const auto& a : c.actions) {
                    list << QString::fromStdString(a.identifier) << QString::fromStdString(a.title);
                }
            }
        }
        return list;
    }

    void remember(uint id, Posted p) {
        while (posted.size() >= kMaxTracked) {
            posted.erase(posted.begin());
        }
        posted[id] = std::move(p);
    }
};

void NotificationSignals::actionInvoked(uint id, const QString& action,
                                        const QDBusMessage& message) {
    const auto it = impl_->posted.find(id);
    if (it == impl_->posted.end() || it->second.owner != message.service()) {
        runtime::Log::info(runtime::logcat::nudge,
                           fmt::format("ignored action {} for notification {} from {}",
                                       action.toStdString(), id, message.service().toStdString()));
        return;
    }
    const NotificationResponse response{it->second.identifier, it->second.category,
                                        action.toStdString()};
    if (impl_->handler) {
        impl_->handler(response);
    }
}

void NotificationSignals::notificationClosed(uint id, uint, const QDBusMessage& message) {
    const auto it = impl_->posted.find(id);
    if (it != impl_->posted.end() && it->second.owner == message.service()) {
        impl_->posted.erase(it);
    }
}

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, runtime::Scheduler& scheduler)
    : impl_(std::make_unique<Impl>(std::move(bus), scheduler)) {
    // No sender filter here: the owner is checked per notification, against the name that
    // accepted it.
    impl_->bus.connect(QString(), kPath, kInterface, "ActionInvoked", &impl_->receiver,
                       SLOT(actionInvoked(uint, QString, QDBusMessage)));
    impl_->bus.connect(QString(), kPath, kInterface, "NotificationClosed", &impl_->receiver,
                       SLOT(notificationClosed(uint, uint, QDBusMessage)));
}

FreedesktopNotifier::~FreedesktopNotifier() {
    impl_->bus.disconnect(QString(), kPath, kInterface, "ActionInvoked", &impl_->receiver,
                          SLOT(actionInvoked(uint, QString, QDBusMessage)));
    impl_->bus.disconnect(QString(), kPath, kInterface, "NotificationClosed", &impl_->receiver,
                          SLOT(notificationClosed(uint, uint, QDBusMessage)));
}

void FreedesktopNotifier::setCategories(std::vector<NotificationCategory> categories) {
    impl_->categories = std::move(categories);
}

void FreedesktopNotifier::requestAuthorization(PermissionCompletion done) {
    // The freedesktop service has no permission of its own: a server that is there, or can be
    // started, shows what we post.
    NotificationPermission permission = NotificationPermission::unavailable;
    std::optional<std::string> error;
    auto* bus = impl_->bus.interface();
    if (!impl_->bus.isConnected() || bus == nullptr) {
        error = "no session bus";
    } else if (const auto owned = bus->isServiceRegistered(kService); owned.isValid()) {
        if (owned.value()) {
            permission = NotificationPermission::granted;
        } else if (const auto names = bus->activatableServiceNames(); names.isValid()) {
            if (names.value().contains(kService)) {
                permission = NotificationPermission::granted;
            } else {
                error = "no notification service";
            }
        } else {
            error = names.error().message().toStdString();
        }
    } else {
        error = owned.error().message().toStdString();
    }
    impl_->sched->post([done = std::move(done), permission, error] { done(permission, error); });
}

void FreedesktopNotifier::post(NotificationRequest request, PostCompletion done) {
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    QVariantMap hints;
    hints.insert("urgency", QVariant::fromValue(static_cast<uchar>(0)));
    hints.insert("suppress-sound", true);
    hints.insert("desktop-entry", QStringLiteral("com.qv.velmo"));
    message << QStringLiteral("Velmo") << 0u << QStringLiteral("com.qv.velmo")
            << QString::fromStdString(request.title) << QString::fromStdString(request.body)
            << impl_->actionsOf(request.category) << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(impl_->bus.asyncCall(message), &impl_->receiver);
    const auto alive = impl_->lifetime.token();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &impl_->receiver,
                     [this, alive, request = std::move(request),
                      done = std::move(done)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         const QDBusPendingReply<uint> reply = *w;
                         if (reply.isError()) {
                             done(reply.error().message().toStdString());
                             return;
                         }
                         if (!alive.cancelled()) {
                             impl_->remember(reply.value(), {request.identifier, request.category,
                                                             reply.reply().service()});
                         }
                         done(std::nullopt);
                     });
}

void FreedesktopNotifier::setResponseHandler(
    std::function<void(const NotificationResponse&)> handler) {
    impl_->handler = std::move(handler);
}

} // namespace velmo::platform

#include "FreedesktopNotifier.moc"
