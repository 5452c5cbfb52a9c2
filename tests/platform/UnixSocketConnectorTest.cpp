#include "platform/linux/UnixSocketConnector.h"
#include "protocol/Constants.h"
#include "protocol/FrameReader.h"
#include "protocol/WireFormat.h"
#include "runtime/InlineWorker.h"
#include "runtime/QtScheduler.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TaskCapture.h"
#include "tests/support/TempDir.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using velmo::platform::ConnectionHandlers;
using velmo::platform::ConnectResult;
using velmo::platform::UnixSocketConnector;
using velmo::protocol::Reply;
using velmo::protocol::Request;

namespace {

// A one-connection server on a socket in a temporary folder, scripted per test: it reads one
// request frame and then does whatever `behave` says with the connection.
class ScriptedServer {
public:
    using Behaviour = std::function<void(int fd, const Request& request)>;

    ScriptedServer(const std::string& path, Behaviour behave) {
        listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::listen(listenFd_, 4);
        thread_ = std::thread([this, behave] {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) {
                return;
            }
            velmo::protocol::FrameReader reader(velmo::protocol::kMaxRequestPayload);
            std::string payload;
            char buf[4096];
            while (reader.next(payload) != velmo::protocol::FrameReader::Status::frame) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) {
                    ::close(fd);
                    return;
                }
                reader.feed(std::string_view(buf, static_cast<std::size_t>(n)));
            }
            behave(fd, velmo::protocol::decodeRequest(payload).request);
            ::close(fd);
        });
    }
    ~ScriptedServer() {
        ::shutdown(listenFd_, SHUT_RDWR);
        thread_.join();
        ::close(listenFd_);
    }

private:
    int listenFd_ = -1;
    std::thread thread_;
};

void writeAll(int fd, const std::string& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n <= 0) {
            return;
        }
        off += static_cast<std::size_t>(n);
    }
}

struct Events {
    std::vector<Reply> replies;
    int interrupted = 0;
    int invalidated = 0;
    ConnectionHandlers handlers() {
        return {[this](Reply r) { replies.push_back(r); }, [this] { ++interrupted; },
                [this] { ++invalidated; }};
    }
    bool any() const { return !replies.empty() || interrupted || invalidated; }
};

void spinUntil(const std::function<bool()>& done) {
    velmo::test::waitUntil(done, 5000);
}

ConnectResult connectNow(UnixSocketConnector& connector, ConnectionHandlers handlers) {
    return QCoro::waitFor(connector.connect(std::move(handlers)));
}

// A listening socket whose queue of waiting connections is full: a queue of one, which the
// crowd's connection fills, so a non-blocking connect now gets EAGAIN.
class FullQueue {
public:
    explicit FullQueue(const std::string& path) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        addr_.sun_family = AF_UNIX;
        std::snprintf(addr_.sun_path, sizeof addr_.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr_), sizeof addr_), 0);
        EXPECT_EQ(::listen(listener_, 0), 0);
        EXPECT_TRUE(queueOne());
        EXPECT_FALSE(queueOne());
        EXPECT_EQ(errno, EAGAIN);
    }
    ~FullQueue() {
        if (daemon_.joinable()) {
            daemon_.join();
        }
        for (const int fd : crowd_) {
            ::close(fd);
        }
        ::close(listener_);
    }
    // The daemon takes one waiting connection in after `delay`, making room for one more.
    void takeOneAfter(std::chrono::milliseconds delay) {
        daemon_ = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            const int taken = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            EXPECT_GE(taken, 0);
            ::close(taken);
        });
    }
    void join() { daemon_.join(); }

private:
    bool queueOne() {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        crowd_.push_back(fd);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&addr_), sizeof addr_) == 0;
    }

    int listener_ = -1;
    sockaddr_un addr_{};
    std::vector<int> crowd_;
    std::thread daemon_;
};

class SocketTest : public ::testing::Test {
protected:
    std::string path() const { return dir.file("helper.sock"); }
    velmo::test::TempDir dir;
    velmo::runtime::QtScheduler sched;
    Events events;
};

} // namespace

TEST_F(SocketTest, ARoundTripDeliversTheReplyOnALaterPass) {
    ScriptedServer server(path(), [](int fd, const Request& r) {
        writeAll(fd, *velmo::protocol::encodeReply({r.operation, r.id, {0, "flushed"}}));
    });
    UnixSocketConnector connector(sched, path(), ::geteuid());
    auto [connection, error] = connectNow(connector, events.handlers());
    ASSERT_TRUE(connection) << error;
    // An argument that cannot go on the wire is refused without breaking the connection.
    EXPECT_EQ(connection->send(Request::moveStartupEntry(41, std::string("a\0b", 3), "c")),
              velmo::platform::HelperConnection::SendResult::invalid);
    ASSERT_EQ(connection->send(Request::flushDNS(42)),
              velmo::platform::HelperConnection::SendResult::sent);
    EXPECT_TRUE(events.replies.empty());
    spinUntil([&] { return !events.replies.empty(); });
    ASSERT_EQ(events.replies.size(), 1u);
    EXPECT_EQ(events.replies[0].id, 42u);
    EXPECT_EQ(events.replies[0].result, (velmo::protocol::HelperReply{0, "flushed"}));
}

TEST_F(SocketTest, AServerOfAnotherUserIsRefusedAtConnect) {
    ScriptedServer server(path(), [](int, const Request&) {});
    UnixSocketConnector connector(sched, path(), ::geteuid() + 1);
    const auto refused = connectNow(connector, events.handlers());
    EXPECT_FALSE(refused.connection);
    EXPECT_NE(refused.error.find("served by uid"), std::string::npos) << refused.error;
    // Unblock the server's accept with a connection that sends nothing.
    UnixSocketConnector other(sched, path(), ::geteuid());
    connectNow(other, {});
}

TEST_F(SocketTest, NoServerIsAnErrorAtOnce) {
    UnixSocketConnector connector(sched, path(), ::geteuid());
    const auto result = connectNow(connector, events.handlers());
    EXPECT_FALSE(result.connection);
    EXPECT_NE(result.error.find("No such file or directory"), std::string::npos) << result.error;
}

// Others keep the daemon's queue of waiting connections full: the app's connect waits for the
// daemon to take some in, on the connector's worker, while the main loop goes on; only a queue
// that stays full past the wait is no connection.
TEST_F(SocketTest, AFullQueueOfWaitingConnectionsIsWaitedOutOffTheCallingThread) {
    FullQueue queue(path());
    UnixSocketConnector connector(sched, path(), ::geteuid());
    queue.takeOneAfter(500ms);
    std::optional<ConnectResult> result;
    velmo::test::capture(connector.connect(events.handlers()), &result);
    EXPECT_FALSE(result.has_value()) << "the connect returned before the daemon made room";
    // The main loop keeps running its timers and posted work while the connect waits.
    std::optional<bool> connectedWhenTimerRan;
    const auto timer = sched.after(20ms, [&] { connectedWhenTimerRan = result.has_value(); });
    spinUntil([&] { return result.has_value(); });
    queue.join();
    EXPECT_EQ(connectedWhenTimerRan, false);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->connection) << result->error;

    // A queue that nobody drains: no connection, with the kernel's reason.
    const auto refused = connectNow(connector, events.handlers());
    EXPECT_FALSE(refused.connection);
    EXPECT_NE(refused.error.find(std::strerror(EAGAIN)), std::string::npos) << refused.error;
}

namespace {

std::atomic<int> alarmsTaken{0};

// A handler without SA_RESTART, as a library of the app may install: a wait it lands in ends
// with EINTR.
class AlarmHandler {
public:
    AlarmHandler() {
        struct sigaction action {};
        action.sa_handler = [](int) { alarmsTaken.fetch_add(1); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(SIGALRM, &action, &old_);
        alarmsTaken = 0;
    }
    ~AlarmHandler() { ::sigaction(SIGALRM, &old_, nullptr); }

private:
    struct sigaction old_ {};
};

// Signals `thread` every 100 ms until destroyed.
class Alarms {
public:
    explicit Alarms(pthread_t thread)
        : ticker_([this, thread] {
              while (!stop_.load()) {
                  std::this_thread::sleep_for(100ms);
                  if (!stop_.load()) {
                      ::pthread_kill(thread, SIGALRM);
                  }
              }
          }) {}
    ~Alarms() {
        stop_ = true;
        ticker_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread ticker_;
};

} // namespace

// Signals land on the worker while it waits for room: each is taken up again for the time left,
// so the wait neither ends early nor lasts longer than its patience.
TEST_F(SocketTest, SignalsDuringTheWaitForRoomNeitherEndNorStretchIt) {
    const AlarmHandler handler;
    for (const bool daemonMakesRoom : {true, false}) {
        SCOPED_TRACE(daemonMakesRoom ? "room made at 400 ms" : "no room");
        velmo::test::TempDir d;
        FullQueue queue(d.file("helper.sock"));
        // The worker's job runs on this thread, where the signals are sent.
        auto worker = std::make_unique<velmo::runtime::InlineWorker>();
        auto& jobs = *worker;
        UnixSocketConnector connector(sched, d.file("helper.sock"), ::geteuid(), std::move(worker));
        auto connecting = connector.connect(events.handlers());
        if (daemonMakesRoom) {
            queue.takeOneAfter(400ms);
        }
        const int alarmsBefore = alarmsTaken.load();
        const auto started = std::chrono::steady_clock::now();
        {
            const Alarms alarms(::pthread_self());
            jobs.drain();
        }
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_GE(alarmsTaken.load() - alarmsBefore, 2);
        const auto result = QCoro::waitFor(std::move(connecting));
        if (daemonMakesRoom) {
            EXPECT_TRUE(result.connection) << result.error;
        } else {
            EXPECT_FALSE(result.connection);
            EXPECT_NE(result.error.find(std::strerror(EAGAIN)), std::string::npos) << result.error;
            EXPECT_GE(waited, UnixSocketConnector::kFullQueueWait);
            // A wait begun afresh after each signal would last as long as the signals come.
            EXPECT_LT(waited, 3 * UnixSocketConnector::kFullQueueWait);
        }
    }
}

TEST_F(SocketTest, BrokenRepliesEndTheConnection) {
    struct Case {
        const char* name;
        std::function<void(int, const Request&)> behave;
        bool interrupted; // else invalidated
    };
    const Case cases[] = {
        {"closes without replying", [](int, const Request&) {}, true},
        {"closes mid-reply",
         [](int fd, const Request& r) {
             const auto frame = *velmo::protocol::encodeReply({r.operation, r.id, {0, "x"}});
             writeAll(fd, frame.substr(0, frame.size() - 1));
         },
         true},
        {"announces a reply over the limit",
         [](int fd, const Request&) { writeAll(fd, std::string("\x00\x10\x00\x01", 4)); }, false},
        {"sends a zero-length frame",
         [](int fd, const Request&) { writeAll(fd, std::string(4, '\0')); }, false},
        {"sends a payload that is no reply",
         [](int fd, const Request&) { writeAll(fd, std::string("\x00\x00\x00\x02\x01\x01", 6)); },
         false},
    };
    for (const auto& c : cases) {
        velmo::test::TempDir d;
        const auto p = d.file("helper.sock");
        Events ev;
        ScriptedServer server(p, c.behave);
        UnixSocketConnector connector(sched, p, ::geteuid());
        auto [connection, error] = connectNow(connector, ev.handlers());
        ASSERT_TRUE(connection) << c.name << ": " << error;
        connection->send(Request::ping(1));
        spinUntil([&] { return ev.interrupted || ev.invalidated; });
        EXPECT_EQ(ev.interrupted, c.interrupted ? 1 : 0) << c.name;
        EXPECT_EQ(ev.invalidated, c.interrupted ? 0 : 1) << c.name;
        EXPECT_TRUE(ev.replies.empty()) << c.name;
        EXPECT_EQ(connection->send(Request::ping(2)),
                  velmo::platform::HelperConnection::SendResult::broken)
            << c.name;
    }
}
