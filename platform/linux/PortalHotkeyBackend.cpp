#include "platform/linux/PortalHotkeyBackend.h"

#include "runtime/Log.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>
#include <array>
#include <fmt/format.h>

namespace velmo::platform {

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

} // namespace
} // namespace velmo::platform

Q_DECLARE_METATYPE(velmo::platform::PortalShortcut)

namespace velmo::platform {

namespace {

QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s) {
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s) {
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

QString keysymName(std::uint32_t keysym) {
    if ((keysym >= 'a' && keysym <= 'z') || (keysym >= '0' && keysym <= '9')) {
        return QString(QChar(static_cast<char16_t>(keysym)));
    }
    static constexpr std::array<std::pair<std::uint32_t, const char*>, 13> kNames{{
        {0x0020, "space"},
        {0xff0d, "Return"},
        {0xff09, "Tab"},
        {0xff08, "BackSpace"},
        {0xffff, "Delete"},
        {0xff50, "Home"},
        {0xff57, "End"},
        {0xff55, "Page_Up"},
        {0xff56, "Page_Down"},
        {0xff51, "Left"},
        {0xff53, "Right"},
        {0xff54, "Down"},
        {0xff52, "Up"},
    }};
    for (const auto& [sym, name] : kNames) {
        if (sym == keysym) {
            return name;
        }
    }
    return {};
}

} // namespace

// Receives the portal's signals; Qt D-Bus delivers them only to slots.
class PortalSignals : public QObject {
    Q_OBJECT
public:
    explicit PortalSignals(PortalHotkeyBackend::Impl* impl) : impl_(impl) {}

public slots:
    void response(uint code, const QVariantMap& results, const QDBusMessage& message);
    // Both take the whole message: the arguments are read from it, whatever their types.
    void activated(const QDBusMessage& message);
    void deactivated(const QDBusMessage& message);

private:
    PortalHotkeyBackend::Impl* impl_;
};

struct PortalHotkeyBackend::Impl {
    enum class Stage { idle, creating, binding, bound };

    QDBusConnection bus;
    bool available = false;
    PortalSignals receiver{this};
    Stage stage = Stage::idle;
    HotkeyKey key;
    std::function<void()> onPress;
    std::function<void(const HotkeyGrabError&)> onFailure;
    QString requestPath; // the request whose Response we wait for
    QString sessionPath;
    bool down = false;
    unsigned counter = 0;

    explicit Impl(QDBusConnection b) : bus(std::move(b)) {}

    QString newToken() { return QString("velmo%1").arg(++counter); }

    // Where the portal puts the request object of a call carrying `token`.
    QString requestPathFor(const QString& token) const {
        QString sender = bus.baseService().mid(1);
        sender.replace('.', '_');
        return QString("%1/request/%2/%3").arg(kPath, sender, token);
    }

    void watchResponse(const QString& path) {
        stopWatchingResponse();
        requestPath = path;
        bus.connect(PortalHotkeyBackend::kService, path, kRequestInterface, "Response", &receiver,
                    SLOT(response(uint, QVariantMap, QDBusMessage)));
    }
    void stopWatchingResponse() {
        if (!requestPath.isEmpty()) {
            bus.disconnect(PortalHotkeyBackend::kService, requestPath, kRequestInterface,
                           "Response", &receiver, SLOT(response(uint, QVariantMap, QDBusMessage)));
            requestPath.clear();
        }
    }

    void call(const QString& method, const QList<QVariant>& args) {
        auto message = QDBusMessage::createMethodCall(PortalHotkeyBackend::kService, kPath,
                                                      kInterface, method);
        message.setArguments(args);
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), &receiver);
        const QString waitingFor = requestPath;
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &receiver,
                         [this, waitingFor](QDBusPendingCallWatcher* w) {
                             w->deleteLater();
                             if (w->isError() && requestPath == waitingFor &&
                                 stage != Stage::idle) {
                                 fail({-1, w->error().message().toStdString()});
                             }
                         });
    }

    void createSession() {
        stage = Stage::creating;
        const QString token = newToken();
        watchResponse(requestPathFor(token));
        const QVariantMap options{{"handle_token", token}, {"session_handle_token", newToken()}};
        call("CreateSession", {options});
    }

    void bindShortcut() {
        stage = Stage::binding;
        const QString token = newToken();
        watchResponse(requestPathFor(token));
        const QList<PortalShortcut> shortcuts{
            {PortalHotkeyBackend::kShortcutId,
             {{"description", QStringLiteral("Polish memory now")},
              {"preferred_trigger", QString::fromStdString(PortalHotkeyBackend::trigger(key))}}}};
        call("BindShortcuts",
             {QVariant::fromValue(QDBusObjectPath(sessionPath)), QVariant::fromValue(shortcuts),
              QString(), QVariantMap{{"handle_token", token}}});
    }

    void reset() {
        stopWatchingResponse();
        if (!sessionPath.isEmpty()) {
            bus.asyncCall(QDBusMessage::createMethodCall(PortalHotkeyBackend::kService, sessionPath,
                                                         kSessionInterface, "Close"));
            sessionPath.clear();
        }
        stage = Stage::idle;
        onPress = nullptr;
        down = false;
    }

    void fail(const HotkeyGrabError& error) {
        reset();
        if (onFailure) {
            onFailure(error);
        }
    }
};

void PortalSignals::response(uint code, const QVariantMap& results, const QDBusMessage& message) {
    if (message.path() != impl_->requestPath) {
        return;
    }
    impl_->stopWatchingResponse();
    if (code != 0) {
        impl_->fail({static_cast<int>(code), code == 1 ? "the user declined the shortcut"
                                                       : "the desktop refused the shortcut"});
        return;
    }
    if (impl_->stage == PortalHotkeyBackend::Impl::Stage::creating) {
        const QVariant handle = results.value("session_handle");
        impl_->sessionPath = handle.canConvert<QDBusObjectPath>()
                                 ? handle.value<QDBusObjectPath>().path()
                                 : handle.toString();
        if (impl_->sessionPath.isEmpty()) {
            impl_->fail({-1, "the portal gave no session"});
            return;
        }
        impl_->bindShortcut();
    } else if (impl_->stage == PortalHotkeyBackend::Impl::Stage::binding) {
        impl_->stage = PortalHotkeyBackend::Impl::Stage::bound;
    }
}

namespace {

// The session and shortcut id an Activated or Deactivated signal names.
std::pair<QString, QString> shortcutOf(const QDBusMessage& message) {
    const auto args = message.arguments();
    return {args.value(0).value<QDBusObjectPath>().path(), args.value(1).toString()};
}

} // namespace

void PortalSignals::activated(const QDBusMessage& message) {
    const auto [session, id] = shortcutOf(message);
    if (impl_->stage != PortalHotkeyBackend::Impl::Stage::bound || session != impl_->sessionPath ||
        id != PortalHotkeyBackend::kShortcutId || impl_->down) {
        return;
    }
    impl_->down = true;
    if (impl_->onPress) {
        impl_->onPress();
    }
}

void PortalSignals::deactivated(const QDBusMessage& message) {
    const auto [session, id] = shortcutOf(message);
    if (session == impl_->sessionPath && id == PortalHotkeyBackend::kShortcutId) {
        impl_->down = false;
    }
}

PortalHotkeyBackend::PortalHotkeyBackend(QDBusConnection bus)
    : impl_(std::make_unique<Impl>(std::move(bus))) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    auto get =
        QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
    get << QString(kInterface) << QStringLiteral("version");
    const QDBusMessage reply = impl_->bus.call(get, QDBus::Block, 2000);
    impl_->available = reply.type() == QDBusMessage::ReplyMessage;
    if (!impl_->available) {
        runtime::Log::info(runtime::logcat::hotkey,
                           "no global shortcuts portal: global hot key unavailable");
        return;
    }
    impl_->bus.connect(kService, kPath, kInterface, "Activated", &impl_->receiver,
                       SLOT(activated(QDBusMessage)));
    impl_->bus.connect(kService, kPath, kInterface, "Deactivated", &impl_->receiver,
                       SLOT(deactivated(QDBusMessage)));
}

PortalHotkeyBackend::~PortalHotkeyBackend() {
    impl_->onFailure = nullptr;
    impl_->reset();
    if (impl_->available) {
        impl_->bus.disconnect(kService, kPath, kInterface, "Activated", &impl_->receiver,
                              SLOT(activated(QDBusMessage)));
        impl_->bus.disconnect(kService, kPath, kInterface, "Deactivated", &impl_->receiver,
                              SLOT(deactivated(QDBusMessage)));
    }
}

bool PortalHotkeyBackend::available() const {
    return impl_->available;
}

std::optional<HotkeyGrabError> PortalHotkeyBackend::grab(HotkeyKey key,
                                                         std::function<void()> onPress) {
    if (!impl_->available) {
        return HotkeyGrabError{-1, "no global shortcuts portal"};
    }
    if (trigger(key).empty()) {
        return HotkeyGrabError{-1, "no trigger for the key"};
    }
    impl_->reset();
    impl_->key = key;
    impl_->onPress = std::move(onPress);
    impl_->createSession();
    return std::nullopt;
}

void PortalHotkeyBackend::ungrab() {
    impl_->reset();
}

void PortalHotkeyBackend::setFailureHandler(std::function<void(const HotkeyGrabError&)> handler) {
    impl_->onFailure = std::move(handler);
}

std::string PortalHotkeyBackend::trigger(const HotkeyKey& key) {
    const QString name = keysymName(key.keysym);
    if (name.isEmpty()) {
        return {};
    }
    QStringList parts;
    if (key.modifiers & hotkeymod::control) {
        parts << "CTRL";
    }
    if (key.modifiers & hotkeymod::alt) {
        parts << "ALT";
    }
    if (key.modifiers & hotkeymod::shift) {
        parts << "SHIFT";
    }
    if (key.modifiers & hotkeymod::super) {
        parts << "LOGO";
    }
    parts << name;
    return parts.join('+').toStdString();
}

} // namespace velmo::platform

#include "PortalHotkeyBackend.moc"
