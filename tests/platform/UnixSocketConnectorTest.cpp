#include "platform/linux/UnixSocketConnector.h"
#include "protocol/Constants.h"
#include "protocol/FrameReader.h"
#include "protocol/WireFormat.h"
#include "runtime/QtScheduler.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempDir.h"

#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using velmo::platform::ConnectionHandlers;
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
    std::string error;
    auto connection = connector.connect(events.handlers(), error);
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
    std::string error;
    EXPECT_FALSE(connector.connect(events.handlers(), error));
    EXPECT_NE(error.find("served by uid"), std::string::npos) << error;
    // Unblock the server's accept with a connection that sends nothing.
    UnixSocketConnector(sched, path(), ::geteuid()).connect({}, error);
}

TEST_F(SocketTest, NoServerIsAnErrorAtOnce) {
    UnixSocketConnector connector(sched, path(), ::geteuid());
    std::string error;
    EXPECT_FALSE(connector.connect(events.handlers(), error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// Others keep the daemon's queue of waiting connections full: the app's connect waits for the
// daemon to take some in, and only a queue that stays full past the wait is no connection.
TEST_F(SocketTest, AFullQueueOfWaitingConnectionsIsWaitedOut) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path().c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A queue of one: the crowd's connection fills it, and a non-blocking connect would now get
    // EAGAIN.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> crowd;
    const auto queueOne = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        crowd.push_back(fd);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    };
    ASSERT_TRUE(queueOne());
    ASSERT_FALSE(queueOne());
    ASSERT_EQ(errno, EAGAIN);

    UnixSocketConnector connector(sched, path(), ::geteuid());
    std::string error;
    // The daemon takes the waiting connection in a moment later.
    std::thread daemon([listener] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int taken = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        EXPECT_GE(taken, 0);
        ::close(taken);
    });
    const auto connection = connector.connect(events.handlers(), error);
    daemon.join();
    EXPECT_TRUE(connection) << error;

    // A queue that nobody drains: no connection, with the kernel's reason.
    EXPECT_FALSE(connector.connect(events.handlers(), error));
    EXPECT_NE(error.find(std::strerror(EAGAIN)), std::string::npos) << error;
    for (const int fd : crowd) {
        ::close(fd);
    }
    ::close(listener);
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
        std::string error;
        auto connection = connector.connect(ev.handlers(), error);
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
