#include "core/PlatformWords.h"
#include "helperclient/HelperManager.h"
#include "runtime/Completion.h"
#include "runtime/Log.h"

#include <fmt/format.h>
#include <memory>
#include <utility>

namespace velmo::helperclient {

using runtime::Log;
namespace logcat = runtime::logcat;

// A connect under way. It always ends: openConnection completes it whatever the connect brought
// and whether or not its manager is still there, so its waiters never hang.
struct HelperManager::Opening {
    explicit Opening(runtime::Scheduler& sched) : done(sched) {}
    runtime::Completion<> done;
};

runtime::Task<bool> HelperManager::connectionReady(HelperManager* self,
                                                   runtime::CancelToken alive) {
    self->retireIfAged();
    if (self->connection_) {
        Log::info(logcat::helperClient, "Reusing existing XPC connection to helper");
        co_return true;
    }
    auto opening = self->opening_;
    if (!opening) {
        opening = std::make_shared<Opening>(*self->sched_);
        // Set before the connect can suspend, so a second caller waits for this one.
        self->opening_ = opening;
        openConnection(self, alive, opening);
    }
    co_await opening->done;
    co_return !alive.cancelled() && self->connection_ != nullptr;
}

runtime::Task<> HelperManager::openConnection(HelperManager* self, runtime::CancelToken alive,
                                              std::shared_ptr<Opening> opening) {
    // The last known status: asking the registry is a blocking D-Bus round trip, too dear for a
    // log line on the main thread.
    Log::info(logcat::helperClient,
              fmt::format("Opening new XPC connection to com.qv.velmo.helper (service status: {})",
                          self->status.get().description()));
    auto connecting = self->connector_->connect(self->handlersFor(++self->serial_));
    platform::ConnectResult result = co_await std::move(connecting);
    // A connect that the client let go of meanwhile (see dropConnection) brings nothing back.
    if (!alive.cancelled() && self->opening_ == opening) {
        self->opening_.reset();
        self->adopt(std::move(result));
    }
    opening->done.complete();
}

platform::ConnectionHandlers HelperManager::handlersFor(std::uint64_t serial) {
    platform::ConnectionHandlers handlers;
    const auto alive = lifetime_.token();
    handlers.onReply = [this, alive](const protocol::Reply& r) {
        if (!alive.cancelled()) {
            onReply(r);
        }
    };
    handlers.onInterrupted = [this, alive, serial] {
        sched_->post([this, alive, serial] {
            if (!alive.cancelled()) {
                connectionClosed(serial, false);
            }
        });
    };
    handlers.onInvalidated = [this, alive, serial] {
        sched_->post([this, alive, serial] {
            if (!alive.cancelled()) {
                connectionClosed(serial, true);
            }
        });
    };
    return handlers;
}

void HelperManager::adopt(platform::ConnectResult result) {
    if (!result.connection) {
        Log::error(logcat::helperClient, fmt::format("XPC proxy error: {}", result.error));
        // The system's own words for what failed stay as they are.
        lastError.set(core::platformText("XPC error") + ": " + result.error);
        return;
    }
    connection_ = std::move(result.connection);
    openedAt_ = sched_->now();
    armIdleRetirement();
}

void HelperManager::connectionClosed(std::uint64_t serial, bool invalidated) {
    if (invalidated) {
        Log::error(logcat::helperClient, "XPC connection invalidated");
        lastError.set("Helper connection invalidated.");
    } else {
        Log::error(logcat::helperClient, "XPC connection interrupted");
    }
    // A report about a connection already let go changes nothing more.
    if (serial == serial_) {
        closeConnection(true);
    }
}

void HelperManager::dropConnection() {
    opening_.reset();
    closeConnection(true);
}

void HelperManager::retireIfAged() {
    // Only between calls: a call under way keeps its connection until it ends.
    if (connection_ && pending_.empty() && sched_->now() - openedAt_ >= kAgeRetirement) {
        Log::info(logcat::helperClient, "Retiring XPC connection to helper: lifetime nearly over");
        closeConnection(false);
    }
}

void HelperManager::armIdleRetirement() {
    idleRetirement_ = sched_->after(kIdleRetirement, [this, alive = lifetime_.token()] {
        if (!alive.cancelled() && connection_ && pending_.empty()) {
            Log::info(logcat::helperClient, "Retiring idle XPC connection to helper");
            closeConnection(false);
        }
    });
}

} // namespace velmo::helperclient
