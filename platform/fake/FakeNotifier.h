#pragma once

#include "platform/Notifier.h"
#include "runtime/Scheduler.h"

#include <optional>
#include <string>
#include <vector>

namespace velmo::platform {

// Records what is posted, answers with scripted results on a later pass, and fires responses.
class FakeNotifier final : public Notifier {
public:
    explicit FakeNotifier(runtime::Scheduler& scheduler) : sched_(&scheduler) {}

    void setCategories(std::vector<NotificationCategory> c) override {
        categories = std::move(c);
        ++categoryUpdates;
    }
    void requestAuthorization(PermissionCompletion done) override {
        ++authorizationRequests;
        sched_->post([done = std::move(done), p = permission, e = permissionError] { done(p, e); });
    }
    void post(NotificationRequest request, PostCompletion done) override {
        posted.push_back(std::move(request));
        sched_->post([done = std::move(done), e = postError] { done(e); });
    }
    void setResponseHandler(std::function<void(const NotificationResponse&)> h) override {
        handler_ = std::move(h);
    }

    // Delivers a response as the service would, for a posted request.
    void respond(const NotificationResponse& response) {
        if (handler_) {
            handler_(response);
        }
    }

    std::vector<NotificationCategory> categories;
    int categoryUpdates = 0;
    std::vector<NotificationRequest> posted;
    int authorizationRequests = 0;
    NotificationPermission permission = NotificationPermission::granted;
    std::optional<std::string> permissionError;
    std::optional<std::string> postError;

private:
    runtime::Scheduler* sched_;
    std::function<void(const NotificationResponse&)> handler_;
};

} // namespace velmo::platform
