#include "platform/linux/UnixSocketConnector.h"

#include "protocol/Constants.h"
#include "protocol/FrameReader.h"
#include "runtime/Completion.h"
#include "runtime/SerialQueue.h"
#include "runtime/UniqueFd.h"

#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmo::platform {
namespace {

using Clock = std::chrono::steady_clock;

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

// A socket connected to the daemon and checked, or what failed. The descriptor closes with the
// last copy, should nobody be left to take it.
struct OpenedSocket {
    runtime::UniqueFd fd;
    std::string error;
};

// Connects within `patience` in all. A full queue of waiting connections is waited out by the
// kernel, which lets the connection in as soon as the daemon has taken some: a blocking Unix
// socket's connect waits for room up to its send time-out. A signal ends that wait early, so it
// is taken up again for the time left. A daemon that is not there, or refuses, fails at once.
bool connectWithin(int fd, const sockaddr_un& addr, Clock::duration patience) {
    const auto deadline = Clock::now() + patience;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            errno = EAGAIN; // the queue stayed full to the end
            return false;
        }
        // At least a microsecond: a zero time-out would mean no limit at all.
        const timeval wait{static_cast<time_t>(left / 1'000'000),
                           static_cast<suseconds_t>(left % 1'000'000)};
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0) {
            return false;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Blocks for at most `patience` (the worker's side).
OpenedSocket openSocket(const std::string& path, uid_t expectedUid, Clock::duration patience) {
    OpenedSocket out;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        out.error = "invalid helper socket path";
        return out;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    runtime::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        out.error = std::strerror(errno);
        return out;
    }
    if (!connectWithin(fd.get(), addr, patience) ||
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK) != 0) {
        out.error = "cannot connect to " + path + ": " + std::strerror(errno);
        return out;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        out.error = std::string("cannot identify the helper: ") + std::strerror(errno);
        return out;
    }
    if (cred.uid != expectedUid) {
        // Anyone could bind a socket where ours should be; only the expected owner is the helper.
        out.error = "the helper socket is served by uid " + std::to_string(cred.uid) + ", not " +
                    std::to_string(expectedUid);
        return out;
    }
    out.fd = std::move(fd);
    return out;
}

} // namespace

UnixSocketConnector::UnixSocketConnector(runtime::Scheduler& scheduler, std::string socketPath,
                                         uid_t expectedServerUid)
    : UnixSocketConnector(scheduler, std::move(socketPath), expectedServerUid,
                          std::make_unique<runtime::SerialQueue>()) {}

UnixSocketConnector::UnixSocketConnector(runtime::Scheduler& scheduler, std::string socketPath,
                                         uid_t expectedServerUid,
                                         std::unique_ptr<runtime::Worker> worker)
    : sched_(&scheduler), path_(std::move(socketPath)), expectedUid_(expectedServerUid),
      worker_(std::move(worker)) {}

UnixSocketConnector::~UnixSocketConnector() = default;

runtime::Task<ConnectResult> UnixSocketConnector::connect(ConnectionHandlers handlers) {
    using Opened = std::shared_ptr<OpenedSocket>;
    runtime::Completion<Opened> opened(*sched_);
    // This frame keeps no copy: a worker that drops the job lets it go on with nothing.
    auto awaiter = opened.operator co_await();
    worker_->post(
        [sched = sched_, opened = std::move(opened), path = path_, uid = expectedUid_]() mutable {
            auto result = std::make_shared<OpenedSocket>(openSocket(path, uid, kFullQueueWait));
            // The worker lets go of its copy here; the main loop completes it.
            sched->post([opened = std::move(opened), result = std::move(result)] {
                opened.complete(result);
            });
        });
    // Past the wait this frame touches nothing of the connector, which may be gone by then.
    runtime::Scheduler* const sched = sched_;
    const std::optional<Opened> result = co_await awaiter;
    ConnectResult out;
    if (!result || !*result) {
        out.error = "the connect was dropped unfinished";
    } else if (!(*result)->fd) {
        out.error = (*result)->error;
    } else {
        out.connection = std::make_unique<UnixSocketConnection>(*sched, (*result)->fd.release(),
                                                                std::move(handlers));
    }
    co_return out;
}

} // namespace velmo::platform
