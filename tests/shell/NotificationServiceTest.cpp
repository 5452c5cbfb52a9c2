/*
 * Runs the freedesktop notifier against a minimal notification server on a private D-Bus daemon.
 * NotificationServer records each Notify call's summary, body, actions and hints under a mutex
 * that the tests also take when they read. It answers with ids counting up from 7, or with an
 * error while refuse is set. The NotificationBus fixture brings up the bus, starts the server only
 * when a test asks for it, and provides two more connections: the notifier's client and a stranger
 * used to send look-alike signals. The tests cover permission with and without a server, action
 * filtering, refused posts, and a nudge clicked through to a polish.
 */
#include "core/AppSettings.h"
#include "helperclient/HelperManager.h"
#include "platform/fake/FakeAudioProbe.h"
#include "platform/fake/FakeHelperConnector.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeServiceRegistry.h"
#include "platform/linux/FreedesktopNotifier.h"
#include "runtime/QtScheduler.h"
#include "shell/NudgeNotifier.h"
#include "shell/PolishRoutine.h"
#include "tests/support/EventLoop.h"
#include "tests/support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <mutex>

using namespace std::chrono_literals;
using velmo::platform::FreedesktopNotifier;
using velmo::platform::NotificationPermission;
using velmo::platform::NotificationResponse;

namespace {

// A small notification server: remembers each Notify call and answers with a new id.
class NotificationServer final : public QDBusVirtualObject {
public:
    // One recorded Notify call. id is the value that was sent back in the reply.
    struct Notification {
        uint id;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    QString introspect(const QString&) const override { return {}; }

    // Any member other than Notify gets an UnknownMethod error. Every branch returns true, which
    // marks the message as handled.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        if (m.member() != "Notify") {
            c.send(m.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", m.member()));
            return true;
        }
        std::lock_guard lock(mutex);
        if (refuse) {
            c.send(m.createErrorReply("org.freedesktop.Notifications.Error.Full", "too many"));
            return true;
        }
        // Notify arguments are positional under the notification spec: 3 is the summary, 4 the
        // body, 5 the actions, 6 the hints. The hints arrive as an a{sv} QDBusArgument and have to
        // be streamed into a QVariantMap.
        const auto args = m.arguments();
        QVariantMap hints;
        args.value(6).value<QDBusArgument>() >> hints;
        received.push_back({nextId, args.value(3).toString(), args.value(4).toString(),
                            args.value(5).toStringList(), hints});
        // Post-increment means the first Notify is answered with 7. That is why the tests send
        // ActionInvoked with id 7 to reach the first notification and 99 to miss every one.
        c.send(m.createReply(QVariant::fromValue(nextId++)));
        return true;
    }

    std::mutex mutex;
    std::vector<Notification> received;
    uint nextId = 7;
    bool refuse = false;
};

// The signal carries only the server's path and interface. Which connection sends it decides whose
// signal it is.
QDBusMessage actionSignal(uint id, const QString& action) {
    auto s = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                        "org.freedesktop.Notifications", "ActionInvoked");
    s << id << action;
    return s;
}

class NotificationBus : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.started()) << "dbus-daemon did not start"; }
    // Called only by tests that need a server, so the permission test can ask first while no
    // server exists on the bus.
    void startServer() {
        server = new NotificationServer;
        serverService = std::make_unique<velmo::test::BusService>(
            bus.address(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            server);
    }
    // Sends a signal from the server's own connection.
    void serverSends(const QDBusMessage& signal) { serverService->send(signal); }

    bool waitFor(const std::function<bool()>& done, int ms = 3000) {
        return velmo::test::waitUntil(done, ms);
    }
    // Every signal the server (or `from`) has sent so far has reached the client.
    bool signalsDelivered() {
        return velmo::test::signalsDelivered(
            client, [this](const QDBusMessage& m) { return serverService->send(m); });
    }
    // This overload goes through the connection that sent the earlier signals, because D-Bus keeps
    // delivery order only between one sender and one receiver.
    bool signalsDelivered(QDBusConnection& from) {
        return velmo::test::signalsDelivered(
            client, [&from](const QDBusMessage& m) { return from.send(m); });
    }
    // Locks the server's mutex so the count can be polled from inside waitFor.
    std::size_t receivedCount() {
        std::lock_guard lock(server->mutex);
        return server->received.size();
    }

    // Members are built in declaration order, so bus exists before client and stranger connect to
    // it.
    velmo::test::PrivateBus bus;
    NotificationServer* server = nullptr; // owned by serverService
    std::unique_ptr<velmo::test::BusService> serverService;
    QDBusConnection client = bus.connect("client");
    QDBusConnection stranger = bus.connect("stranger");
    velmo::runtime::QtScheduler sched;
};

// The same notifier first gets unavailable with an error text, then granted with no error once a
// server exists. The answer therefore comes from each request, not from a cached value.
TEST_F(NotificationBus, PermissionIsUnavailableWithoutAServerAndGrantedWithOne) {
    FreedesktopNotifier notifier(client, sched);
    std::optional<NotificationPermission> answer;
    std::optional<std::string> error;
    notifier.requestAuthorization([&](NotificationPermission p, std::optional<std::string> e) {
        answer = p;
        error = e;
    });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, NotificationPermission::unavailable);
    EXPECT_TRUE(error.has_value());

    startServer();
    answer.reset();
    notifier.requestAuthorization([&](NotificationPermission p, std::optional<std::string> e) {
        answer = p;
        error = e;
    });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, NotificationPermission::granted);
    EXPECT_EQ(error, std::nullopt);
}

TEST_F(NotificationBus, ActionsComeOnlyFromTheServerAndOnlyForOurNotifications) {
    startServer();
    FreedesktopNotifier notifier(client, sched);
    notifier.setCategories({{"Cat", {{"Go", "Go Now"}}}});
    std::vector<NotificationResponse> responses;
    notifier.setResponseHandler([&](const NotificationResponse& r) { responses.push_back(r); });
    std::optional<std::optional<std::string>> posted;
    notifier.post({"req-1", "Cat", "Title", "Body"},
                  [&](std::optional<std::string> e) { posted = e; });
    ASSERT_TRUE(waitFor([&] { return posted.has_value(); }));
    EXPECT_EQ(*posted, std::nullopt);
    {
        std::lock_guard lock(server->mutex);
        ASSERT_EQ(server->received.size(), 1u);
        const auto& n = server->received[0];
        EXPECT_EQ(n.summary, "Title");
        // Actions travel as a flat list of key/label pairs. The notifier puts a "default" key with
        // an empty label ahead of the category's single Go pair.
        EXPECT_EQ(n.actions, (QStringList{"default", "", "Go", "Go Now"}));
        // Urgency 0 is the spec's low level, and suppress-sound asks the server to stay silent.
        EXPECT_EQ(n.hints.value("urgency").toInt(), 0);
        EXPECT_EQ(n.hints.value("suppress-sound").toBool(), true);
    }

    // Both signals must be ignored. Id 7 matches our notification but comes from a connection
    // other than the server's, and id 99 comes from the server but was never returned by a Notify
    // reply. Waiting for delivery from both senders before checking that responses is empty keeps
    // the check from passing just because the signals had not arrived yet.
    stranger.send(actionSignal(7, "Go")); // someone else on the bus
    serverSends(actionSignal(99, "Go"));  // not one of ours
    ASSERT_TRUE(signalsDelivered(stranger));
    ASSERT_TRUE(signalsDelivered());
    EXPECT_TRUE(responses.empty());

    // Only the server's own signal for id 7 maps back to request "req-1" and category "Cat".
    serverSends(actionSignal(7, "Go"));
    ASSERT_TRUE(waitFor([&] { return !responses.empty(); }));
    EXPECT_EQ(responses[0], (NotificationResponse{"req-1", "Cat", "Go"}));
}

TEST_F(NotificationBus, ARefusedNotificationReportsTheServersError) {
    startServer();
    server->refuse = true;
    FreedesktopNotifier notifier(client, sched);
    std::optional<std::optional<std::string>> posted;
    notifier.post({"req-1", "Cat", "Title", "Body"},
                  [&](std::optional<std::string> e) { posted = e; });
    ASSERT_TRUE(waitFor([&] { return posted.has_value(); }));
    // The server's error reply text, "too many", reaches the post completion as the error string.
    EXPECT_EQ(*posted, std::string("too many"));
}

// The notifier as the nudges see it, counting the posts the server has answered: an action sent
// before its post's answer has been read is not yet ours to take.
class AnsweredPosts final : public velmo::platform::Notifier {
public:
    // inner_ is held by reference, so the wrapped notifier must outlive this wrapper.
    explicit AnsweredPosts(velmo::platform::Notifier& inner) : inner_(inner) {}
    void setCategories(std::vector<velmo::platform::NotificationCategory> c) override {
        inner_.setCategories(std::move(c));
    }
    void requestAuthorization(PermissionCompletion done) override {
        inner_.requestAuthorization(std::move(done));
    }
    // The completion is wrapped so that answered is counted before the error is passed on. A test
    // can then wait until the reply holding the id has been read. The lambda captures this, so the
    // wrapper must also outlive any pending post.
    void post(velmo::platform::NotificationRequest request, PostCompletion done) override {
        inner_.post(std::move(request), [this, done = std::move(done)](auto error) {
            ++answered;
            done(std::move(error));
        });
    }
    void setResponseHandler(
        std::function<void(const velmo::platform::NotificationResponse&)> handler) override {
        inner_.setResponseHandler(std::move(handler));
    }
    int answered = 0;

private:
    velmo::platform::Notifier& inner_;
};

// A usage of 0.95 makes the nudger post through the real notifier. Waiting for both the server's
// record and answered == 1 makes sure the notifier knows id 7 before the click arrives. The click
// then drives one flush and one purge.
TEST_F(NotificationBus, PolishNowOnTheRealServiceFlushesAndPurges) {
    startServer();
    velmo::runtime::MemoryDefaults defaults;
    velmo::core::AppSettings settings{defaults, sched};
    settings.gentleNudges.set(true);
    velmo::platform::FakeHelperConnector connector{sched};
    // Every helper request is answered after 1 ms with exit code 0 and output "ok".
    connector.autoReply = [](const velmo::protocol::Request&) {
        return std::optional<std::pair<velmo::runtime::Duration, velmo::protocol::HelperReply>>(
            {1ms, {0, "ok"}});
    };
    velmo::platform::FakeServiceRegistry registry;
    velmo::platform::FakeProcessRunner runner{sched};
    velmo::helperclient::HelperManager helper{sched, connector, registry, runner, {}};
    helper.status.set(velmo::helperclient::InstallStatus::enabled());
    velmo::platform::FakeAudioProbe audio;
    FreedesktopNotifier real(client, sched);
    AnsweredPosts notifier(real);
    int refreshes = 0;
    // refreshes counts the routine's refresh callback. The test waits on it as the sign that the
    // polish has finished.
    velmo::shell::PolishRoutine routine{{helper, audio, [&] { ++refreshes; }}};
    velmo::shell::NudgeNotifier nudger{{sched, notifier, helper, settings, routine}};

    nudger.evaluate(0.95, settings);
    ASSERT_TRUE(waitFor([&] { return receivedCount() == 1 && notifier.answered == 1; }));
    {
        std::lock_guard lock(server->mutex);
        EXPECT_EQ(server->received[0].actions,
                  (QStringList{"default", "", "VelmoClearNow", "Polish Now"}));
    }
    // The user clicks once the notification shows, long after its answer was read.
    serverSends(actionSignal(7, "VelmoClearNow"));
    ASSERT_TRUE(waitFor([&] { return refreshes == 1; }));
    ASSERT_EQ(connector.sent.size(), 2u);
    EXPECT_EQ(connector.sent[0].operation, velmo::protocol::Operation::flushDNS);
    EXPECT_EQ(connector.sent[1].operation, velmo::protocol::Operation::purgeMemory);
}

} // namespace
