#include "platform/linux/PortalHotkeyBackend.h"
#include "tests/support/EventLoop.h"
#include "tests/support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <mutex>

using velmo::platform::HotkeyGrabError;
using velmo::platform::HotkeyKey;
using velmo::platform::PortalHotkeyBackend;
namespace mod = velmo::platform::hotkeymod;

namespace {

// A stand-in for the desktop portal's GlobalShortcuts: sessions and bindings answered through
// Request::Response signals on the request paths clients expect.
class FakePortal final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        std::lock_guard lock(mutex);
        calls << m.member();
        if (m.member() == "Get") {
            c.send(m.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        if (m.member() == "Close") {
            closed << m.path();
            c.send(m.createReply());
            return true;
        }
        QString sender = m.service().mid(1);
        sender.replace('.', '_');
        const auto args = m.arguments();
        const auto options = qdbus_cast<QVariantMap>(args.last());
        const QString request = QString("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value("handle_token").toString());
        c.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        auto response =
            QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        if (m.member() == "CreateSession") {
            session = QString("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender, options.value("session_handle_token").toString());
            response << 0u << QVariantMap{{"session_handle", session}};
        } else if (m.member() == "BindShortcuts") {
            const auto list = args.value(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap props;
                list.beginStructure();
                list >> id >> props;
                list.endStructure();
                bound[id] = props.value("preferred_trigger").toString();
            }
            list.endArray();
            response << (declineBind ? 1u : 0u) << QVariantMap{};
        }
        c.send(response);
        return true;
    }

    std::mutex mutex;
    QStringList calls;
    QStringList closed;
    QString session;
    std::map<QString, QString> bound;
    bool declineBind = false;
};

class PortalBus : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.started()) << "dbus-daemon did not start"; }
    void startPortal() {
        portal = new FakePortal;
        portalService = std::make_unique<velmo::test::BusService>(
            bus.address(), PortalHotkeyBackend::kService, "/org/freedesktop/portal/desktop", portal,
            QDBusConnection::SubPath);
    }
    void activate(const QString& signal, const QString& session, const QString& id) {
        auto s = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                            "org.freedesktop.portal.GlobalShortcuts", signal);
        s << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap{};
        portalService->send(s);
    }
    bool waitFor(const std::function<bool()>& done, int ms = 3000) {
        return velmo::test::waitUntil(done, ms);
    }
    // Every signal the portal has sent so far has reached the backend.
    bool portalSignalsDelivered() {
        return velmo::test::signalsDelivered(
            client, [this](const QDBusMessage& m) { return portalService->send(m); });
    }
    QString sessionOf() {
        std::lock_guard lock(portal->mutex);
        return portal->session;
    }
    bool isBound() {
        std::lock_guard lock(portal->mutex);
        return !portal->bound.empty();
    }

    velmo::test::PrivateBus bus;
    FakePortal* portal = nullptr; // owned by portalService
    std::unique_ptr<velmo::test::BusService> portalService;
    QDBusConnection client = bus.connect("client");
};

TEST(PortalTrigger, UsesTheXdgTriggerNames) {
    EXPECT_EQ(PortalHotkeyBackend::trigger({'c', mod::alt | mod::shift}), "ALT+SHIFT+c");
    EXPECT_EQ(
        PortalHotkeyBackend::trigger({0xff52, mod::control | mod::alt | mod::shift | mod::super}),
        "CTRL+ALT+SHIFT+LOGO+Up");
    EXPECT_EQ(PortalHotkeyBackend::trigger({0xff55, mod::super}), "LOGO+Page_Up");
    EXPECT_EQ(PortalHotkeyBackend::trigger({0x20, mod::control}), "CTRL+space");
    EXPECT_EQ(PortalHotkeyBackend::trigger({0x1234, mod::control}), "");
}

TEST_F(PortalBus, WithoutAPortalTheGrabFailsAtOnce) {
    PortalHotkeyBackend backend(client);
    EXPECT_FALSE(backend.available());
    EXPECT_TRUE(backend.grab({'c', mod::alt}, [] {}).has_value());
}

TEST_F(PortalBus, TheBoundShortcutFiresOncePerActivationAndStopsWhenUngrabbed) {
    startPortal();
    PortalHotkeyBackend backend(client);
    ASSERT_TRUE(backend.available());
    int presses = 0;
    EXPECT_EQ(backend.grab({'c', mod::alt | mod::shift}, [&] { ++presses; }), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return isBound(); }));
    {
        std::lock_guard lock(portal->mutex);
        EXPECT_EQ(portal->bound.at(PortalHotkeyBackend::kShortcutId), "ALT+SHIFT+c");
    }
    const QString session = sessionOf();
    ASSERT_TRUE(portalSignalsDelivered()); // the binding's Response among them

    activate("Activated", session, PortalHotkeyBackend::kShortcutId);
    activate("Activated", session, PortalHotkeyBackend::kShortcutId); // held: no second press
    activate("Activated", "/org/freedesktop/portal/desktop/session/x/other", "velmo-polish");
    activate("Activated", session, "someone-else");
    ASSERT_TRUE(portalSignalsDelivered());
    EXPECT_EQ(presses, 1);
    activate("Deactivated", session, PortalHotkeyBackend::kShortcutId);
    activate("Activated", session, PortalHotkeyBackend::kShortcutId);
    ASSERT_TRUE(waitFor([&] { return presses == 2; }));

    backend.ungrab();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(portal->mutex);
        return portal->closed.contains(session);
    }));
    activate("Deactivated", session, PortalHotkeyBackend::kShortcutId);
    activate("Activated", session, PortalHotkeyBackend::kShortcutId);
    ASSERT_TRUE(portalSignalsDelivered());
    EXPECT_EQ(presses, 2);
}

TEST_F(PortalBus, ADeclinedBindingReportsAFailureLater) {
    startPortal();
    portal->declineBind = true;
    PortalHotkeyBackend backend(client);
    std::optional<HotkeyGrabError> failure;
    backend.setFailureHandler([&](const HotkeyGrabError& e) { failure = e; });
    EXPECT_EQ(backend.grab({'c', mod::alt | mod::shift}, [] {}), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return failure.has_value(); }));
    EXPECT_EQ(failure->code, 1);
    EXPECT_EQ(failure->description, "the user declined the shortcut");
}

} // namespace
