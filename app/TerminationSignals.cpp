#include "app/TerminationSignals.h"

#include "runtime/Log.h"

#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace velmo::app {
namespace {

std::atomic<int> gWriteEnd{-1};
struct sigaction gPreviousTerm {};
struct sigaction gPreviousInt {};

void onTerminationSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(gWriteEnd.load(), &c, 1);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : onSignal_(std::move(onSignal)) {
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        runtime::Log::warning(runtime::logcat::app, "cannot watch termination signals");
        return;
    }
    readEnd_.reset(fds[0]);
    writeEnd_.reset(fds[1]);
    gWriteEnd = writeEnd_.get();
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        char buffer[16];
        while (::read(readEnd_.get(), buffer, sizeof buffer) > 0) {
        }
        if (onSignal_) {
            onSignal_();
        }
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, &gPreviousTerm);
    ::sigaction(SIGINT, &sa, &gPreviousInt);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) {
        return;
    }
    ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
    ::sigaction(SIGINT, &gPreviousInt, nullptr);
    gWriteEnd = -1;
}

} // namespace velmo::app
