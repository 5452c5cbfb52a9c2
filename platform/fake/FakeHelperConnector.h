#pragma once

#include "platform/HelperConnector.h"
#include "runtime/Completion.h"
#include "runtime/Scheduler.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velmo::platform {

// A daemon in memory: records requests, answers them when told (or on its own after a delay),
// and can drop the connection. Connects end at once, or when released while held.
class FakeHelperConnector final : public HelperConnector {
public:
    explicit FakeHelperConnector(runtime::Scheduler& s) : sched_(&s) {}

    struct Connection final : HelperConnection {
        FakeHelperConnector* owner = nullptr;
        Connection() = default;
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        ~Connection() override { ++owner->closes; }
        SendResult send(const protocol::Request& r) override {
            if (!protocol::encodeRequest(r)) {
                return SendResult::invalid;
            }
            if (owner->breakSends > 0) {
                // As a socket whose peer has gone: nothing leaves, and a report follows.
                --owner->breakSends;
                owner->sched_->post([handlers = owner->handlers_] { handlers.onInterrupted(); });
                return SendResult::broken;
            }
            owner->sent.push_back(r);
            if (owner->autoReply) {
                if (auto answer = owner->autoReply(r)) {
                    auto handlers = owner->handlers_;
                    const protocol::Reply reply{r.operation, r.id, answer->second};
                    owner->replyTimers_.push_back(owner->sched_->after(
                        answer->first, [handlers, reply] { handlers.onReply(reply); }));
                }
            }
            return SendResult::sent;
        }
    };

    runtime::Task<ConnectResult> connect(ConnectionHandlers h) override {
        ++connects;
        if (holdConnects) {
            runtime::Completion<> released(*sched_);
            held_.push_back(released);
            co_await released;
        }
        ConnectResult result;
        if (failWith) {
            result.error = *failWith;
            co_return result;
        }
        handlers_ = std::move(h);
        auto c = std::make_unique<Connection>();
        c->owner = this;
        result.connection = std::move(c);
        co_return result;
    }
    // Lets the held connects end, each on a later pass.
    void releaseConnects() {
        for (const auto& c : std::exchange(held_, {})) {
            c.complete();
        }
    }

    void reply(const protocol::Request& r, protocol::HelperReply result) {
        handlers_.onReply(protocol::Reply{r.operation, r.id, std::move(result)});
    }
    void interrupt() { handlers_.onInterrupted(); }
    void invalidate() { handlers_.onInvalidated(); }

    // (delay, reply) for a request, or nullopt to stay silent.
    std::function<std::optional<std::pair<runtime::Duration, protocol::HelperReply>>(
        const protocol::Request&)>
        autoReply;
    std::optional<std::string> failWith;
    // Connects wait for releaseConnects(), as a daemon's full queue keeps them waiting.
    bool holdConnects = false;
    // How many sends to come find the connection gone.
    int breakSends = 0;
    std::vector<protocol::Request> sent;
    int connects = 0;
    // Connections the client closed (or let go of).
    int closes = 0;

private:
    runtime::Scheduler* sched_;
    ConnectionHandlers handlers_;
    std::vector<runtime::Cancellable> replyTimers_;
    std::vector<runtime::Completion<>> held_;
};

} // namespace velmo::platform
