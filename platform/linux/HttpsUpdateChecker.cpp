#include "platform/linux/HttpsUpdateChecker.h"

#include "platform/linux/SignedUpdateFeed.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace velmo::platform {

QtUpdateTransport::QtUpdateTransport() : network_(std::make_unique<QNetworkAccessManager>()) {
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    network_->setTransferTimeout(30'000);
}

QtUpdateTransport::~QtUpdateTransport() = default;

void QtUpdateTransport::fetch(const std::string& url, Done done) {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = network_->get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply](qint64 received, qint64) {
                         if (received > static_cast<qint64>(kMaxBody)) {
                             reply->abort();
                         }
                     });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            done(UpdateFetch{false, reply->errorString().toStdString()});
            return;
        }
        if (reply->url().scheme() != "https") {
            done(UpdateFetch{false, "update feed left https"});
            return;
        }
        const QByteArray body = reply->read(static_cast<qint64>(kMaxBody) + 1);
        if (body.size() > static_cast<qsizetype>(kMaxBody)) {
            done(UpdateFetch{false, "update feed too large"});
            return;
        }
        done(UpdateFetch{true, body.toStdString()});
    });
}

HttpsUpdateChecker::HttpsUpdateChecker(runtime::Scheduler& scheduler, UpdateTransport& transport,
                                       Config config)
    : sched_(scheduler), transport_(transport), config_(std::move(config)),
      key_(updatefeed::decodePublicKey(config_.publicKeyBase64)) {
    const QUrl url(QString::fromStdString(config_.feedUrl), QUrl::StrictMode);
    httpsFeed_ = url.isValid() && url.scheme() == "https" && !url.host().isEmpty();
}

void HttpsUpdateChecker::check(std::function<void(UpdateCheckResult)> done) {
    using Kind = UpdateCheckResult::Kind;
    auto fail = [this, &done](std::string text) {
        sched_.post([done = std::move(done), text = std::move(text)] {
            done({Kind::failed, std::nullopt, text});
        });
    };
    if (!httpsFeed_) {
        fail("update feed must be an https address");
        return;
    }
    if (!key_) {
        fail("update key is not a valid Ed25519 public key");
        return;
    }
    const auto alive = lifetime_.token();
    transport_.fetch(
        config_.feedUrl, [this, alive, done = std::move(done)](const UpdateFetch& fetched) {
            if (alive.cancelled()) {
                return;
            }
            if (!fetched.ok) {
                done({Kind::failed, std::nullopt, fetched.text});
                return;
            }
            auto verified = updatefeed::verify(fetched.text, *key_);
            if (auto* error = std::get_if<std::string>(&verified)) {
                done({Kind::failed, std::nullopt, *error});
                return;
            }
            done(updatefeed::judge(std::get<UpdateInfo>(verified), config_.currentVersion));
        });
}

} // namespace velmo::platform
