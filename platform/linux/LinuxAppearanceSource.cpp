#include "platform/linux/LinuxAppearanceSource.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace velmo::platform {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// The portal answers at once or not at all; a start-up must not hang on it.
constexpr int kReadTimeoutMs = 500;
} // namespace

LinuxAppearanceSource::LinuxAppearanceSource(runtime::Scheduler& scheduler)
    : dark_(scheduler, paletteIsDark()) {
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.connect(kPortalService, kPortalPath, kSettingsInterface,
                    QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QDBusMessage)));
        auto msg = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                  QStringLiteral("Read"));
        msg << kNamespace << kKey;
        const auto reply = bus.call(msg, QDBus::Block, kReadTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            if (auto scheme = schemeFromVariant(reply.arguments().first())) {
                portalDark_ = darkFromColorScheme(*scheme);
            }
        }
    }
    if (auto* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
    update();
}

LinuxAppearanceSource::~LinuxAppearanceSource() = default;

std::optional<std::uint32_t> LinuxAppearanceSource::schemeFromVariant(const QVariant& value) {
    QVariant v = value;
    // Read() nests the value in one more variant than SettingChanged does.
    for (int depth = 0; depth < 4; ++depth) {
        if (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) {
            v = v.value<QDBusVariant>().variant();
        } else if (v.userType() == qMetaTypeId<QDBusArgument>()) {
            QDBusVariant inner;
            v.value<QDBusArgument>() >> inner;
            v = inner.variant();
        } else {
            break;
        }
    }
    bool ok = false;
    const auto scheme = v.toUInt(&ok);
    if (!ok || (v.userType() != QMetaType::UInt && v.userType() != QMetaType::Int)) {
        return std::nullopt;
    }
    return scheme;
}

bool LinuxAppearanceSource::paletteIsDark() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return false;
    }
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5;
}

bool LinuxAppearanceSource::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange) {
        update();
    }
    return false;
}

void LinuxAppearanceSource::onSettingChanged(const QDBusMessage& message) {
    // Taken as a whole message: Qt 6.4 cannot bind a QDBusVariant parameter to a signal.
    const auto args = message.arguments();
    if (args.size() < 3 || args[0].toString() != kNamespace || args[1].toString() != kKey) {
        return;
    }
    const auto scheme = schemeFromVariant(args[2]);
    portalDark_ = scheme ? darkFromColorScheme(*scheme) : std::nullopt;
    update();
}

void LinuxAppearanceSource::update() {
    const bool dark = portalDark_.value_or(paletteIsDark());
    if (dark != dark_.get()) {
        dark_.set(dark);
    }
}

} // namespace velmo::platform
