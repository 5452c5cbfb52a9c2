#include "platform/linux/UnixSocketConnector.h"

#include "protocol/Constants.h"
#include "protocol/FrameReader.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmo::platform {
namespace {

class UnixSocketConnection final : public HelperConnection {
public:
    UnixSocketConnection(runtime::Scheduler& sched, int fd, ConnectionHandlers handlers)
        : sched_(&sched), fd_(fd), handlers_(std::move(handlers)),
          reader_(protocol::kMaxReplyPayload), readNotifier_(fd, QSocketNotifier::Read),
          writeNotifier_(fd, QSocketNotifier::Write) {
        writeNotifier_.setEnabled(false);
        QObject::connect(&readNotifier_, &QSocketNotifier::activated, [this] { onReadable(); });
        QObject::connect(&writeNotifier_, &QSocketNotifier::activated, [this] { flush(); });
    }

    ~UnixSocketConnection() override {
        readNotifier_.setEnabled(false);
        writeNotifier_.setEnabled(false);
        ::close(fd_);
    }

    SendResult send(const protocol::Request& request) override {
        if (broken_) {
            return SendResult::broken;
        }
        const auto frame = protocol::encodeRequest(request);
        if (!frame) {
            return SendResult::invalid;
        }
        outbox_ += *frame;
        flush();
        return broken_ ? SendResult::broken : SendResult::sent;
    }

private:
    void flush() {
        while (!outbox_.empty() && !broken_) {
            const ssize_t n = ::send(fd_, outbox_.data(), outbox_.size(), MSG_NOSIGNAL);
            if (n > 0) {
                outbox_.erase(0, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                fail(handlers_.onInterrupted);
            }
        }
        writeNotifier_.setEnabled(!outbox_.empty() && !broken_);
    }

    void onReadable() {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n > 0) {
                reader_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
                if (!deliverFrames()) {
                    return;
                }
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            fail(handlers_.onInterrupted); // end of stream or a reset: the daemon went away
            return;
        }
    }

    bool deliverFrames() {
        std::string payload;
        for (;;) {
            switch (reader_.next(payload)) {
            case protocol::FrameReader::Status::needMore:
                return true;
            case protocol::FrameReader::Status::malformed:
                fail(handlers_.onInvalidated);
                return false;
            case protocol::FrameReader::Status::frame: {
                auto reply = protocol::decodeReply(payload);
                if (!reply) {
                    fail(handlers_.onInvalidated);
                    return false;
                }
                sched_->post([fn = handlers_.onReply, r = std::move(*reply)] {
                    if (fn) {
                        fn(r);
                    }
                });
                break;
            }
            }
        }
    }

    void fail(const std::function<void()>& handler) {
        if (broken_) {
            return;
        }
        broken_ = true;
        readNotifier_.setEnabled(false);
        writeNotifier_.setEnabled(false);
        ::shutdown(fd_, SHUT_RDWR);
        sched_->post([fn = handler] {
            if (fn) {
                fn();
            }
        });
    }

    runtime::Scheduler* sched_;
    int fd_;
    ConnectionHandlers handlers_;
    protocol::FrameReader reader_;
    QSocketNotifier readNotifier_;
    QSocketNotifier writeNotifier_;
    std::string outbox_;
    bool broken_ = false;
};

} // namespace

UnixSocketConnector::UnixSocketConnector(runtime::Scheduler& scheduler, std::string socketPath,
                                         uid_t expectedServerUid)
    : sched_(&scheduler), path_(std::move(socketPath)), expectedUid_(expectedServerUid) {}

std::unique_ptr<HelperConnection> UnixSocketConnector::connect(ConnectionHandlers handlers,
                                                               std::string& error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path_.empty() || path_.size() >= sizeof addr.sun_path) {
        error = "invalid helper socket path";
        return nullptr;
    }
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // A full queue of waiting connections (others crowding the socket) is waited out by the
    // kernel, which lets the connection in as soon as the daemon has taken some: for at most
    // the send time-out, as a blocking Unix socket's connect waits that long for room. A daemon
    // that is not there, or refuses, still fails at once.
    const timeval wait{kFullQueueWait.count(), 0};
    int rc = ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    while (rc == 0 &&
           (rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr)) != 0 &&
           errno == EINTR) {
    }
    if (rc != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        error = "cannot connect to " + path_ + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        error = std::string("cannot identify the helper: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (cred.uid != expectedUid_) {
        // Anyone could bind a socket where ours should be; only the expected owner is the helper.
        error = "the helper socket is served by uid " + std::to_string(cred.uid) + ", not " +
                std::to_string(expectedUid_);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<UnixSocketConnection>(*sched_, fd, std::move(handlers));
}

} // namespace velmo::platform
