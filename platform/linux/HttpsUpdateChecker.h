#pragma once

#include "platform/UpdateChecker.h"
#include "runtime/CancelToken.h"
#include "runtime/Scheduler.h"

#include <memory>
#include <string>

class QNetworkAccessManager;

namespace velmo::platform {

// What one fetch gave: the body, or an error text.
struct UpdateFetch {
    bool ok = false;
    std::string text;
};

// Fetches one address; the answer comes on the main loop.
class UpdateTransport {
public:
    using Done = std::function<void(UpdateFetch)>;
    static constexpr std::size_t kMaxBody = 1 << 20;

    virtual ~UpdateTransport() = default;
    virtual void fetch(const std::string& url, Done done) = 0;
};

// HTTPS through Qt's network access, no downgrade on redirects, bodies capped.
class QtUpdateTransport final : public UpdateTransport {
public:
    QtUpdateTransport();
    ~QtUpdateTransport() override;
    void fetch(const std::string& url, Done done) override;

private:
    std::unique_ptr<QNetworkAccessManager> network_;
};

// Checks the build's feed: https only, the Ed25519 signature verified before anything of the
// release is read, then the version compared with the running one.
class HttpsUpdateChecker final : public UpdateChecker {
public:
    struct Config {
        std::string feedUrl;
        std::string publicKeyBase64;
        std::string currentVersion;
    };

    HttpsUpdateChecker(runtime::Scheduler& scheduler, UpdateTransport& transport, Config config);

    void check(std::function<void(UpdateCheckResult)> done) override;

private:
    runtime::Scheduler& sched_;
    UpdateTransport& transport_;
    Config config_;
    std::optional<std::string> key_;
    bool httpsFeed_ = false;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::platform
