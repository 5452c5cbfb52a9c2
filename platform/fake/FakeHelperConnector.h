#pragma once

#include "platform/HelperConnector.h"
#include "runtime/Scheduler.h"

#include <functional>
#include <optional>
#include <vector>

namespace velmo::platform {

// A daemon in memory: records requests, answers them when told (or on its own after a delay),
// and can drop the connection.
class FakeHelperConnector final : public HelperConnector {
public:
    explicit FakeHelperConnector(runtime::Scheduler& s) : sched_(&s) {}

    struct Connection final : HelperConnection {
        FakeHelperConnector* owner;
        SendResult send(const protocol::Request& r) override {
            if (!protocol::encodeRequest(r)) {
                return SendResult::invalid;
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

    std::unique_ptr<HelperConnection> connect(ConnectionHandlers h, std::string& error) override {
        ++connects;
        if (failWith) {
            error = *failWith;
            return nullptr;
        }
        handlers_ = std::move(h);
        auto c = std::make_unique<Connection>();
        c->owner = this;
        return c;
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
    std::vector<protocol::Request> sent;
    int connects = 0;

private:
    runtime::Scheduler* sched_;
    ConnectionHandlers handlers_;
    std::vector<runtime::Cancellable> replyTimers_;
};

} // namespace velmo::platform
