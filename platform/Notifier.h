#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo::platform {

// The action a click on the notification's body reports.
inline constexpr const char* kDefaultNotificationAction = "default";

struct NotificationAction {
    std::string identifier;
    std::string title;
    bool operator==(const NotificationAction&) const = default;
};

// A set of actions that notifications refer to by the category's identifier.
struct NotificationCategory {
    std::string identifier;
    std::vector<NotificationAction> actions;
    bool operator==(const NotificationCategory&) const = default;
};

// One notification to show now. Ours are always passive and silent.
struct NotificationRequest {
    std::string identifier;
    std::string category;
    std::string title;
    std::string body;
    bool operator==(const NotificationRequest&) const = default;
};

// What the user picked in one of our notifications.
struct NotificationResponse {
    std::string requestIdentifier;
    std::string category;
    std::string action; // an action's identifier, or kDefaultNotificationAction
    bool operator==(const NotificationResponse&) const = default;
};

// Whether notifications can be shown. "Unavailable" (no server, or one that fails) is not a
// refusal: only an explicit `denied` may change what the user asked for.
enum class NotificationPermission { granted, denied, unavailable };

// The desktop's notification service.
class Notifier {
public:
    using PostCompletion = std::function<void(std::optional<std::string> error)>;
    using PermissionCompletion =
        std::function<void(NotificationPermission permission, std::optional<std::string> error)>;

    virtual ~Notifier() = default;

    // Replaces the categories notifications are posted with.
    virtual void setCategories(std::vector<NotificationCategory> categories) = 0;
    // Asks whether notifications may be shown; the answer comes on a later pass of the main loop.
    virtual void requestAuthorization(PermissionCompletion done) = 0;
    // Shows the notification with its category's actions; `done` gets the server's error, if
    // any, on a later pass of the main loop.
    virtual void post(NotificationRequest request, PostCompletion done) = 0;
    // Receives the user's choices in our own notifications, on the main loop.
    virtual void setResponseHandler(std::function<void(const NotificationResponse&)> handler) = 0;
};

} // namespace velmo::platform
