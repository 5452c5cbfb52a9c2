#include "platform/linux/SignedUpdateFeed.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <sodium.h>
#include <vector>

namespace velmo::platform::updatefeed {

namespace {

std::optional<QByteArray> fromBase64(const QString& text) {
    auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

std::optional<std::vector<long>> versionParts(std::string_view v) {
    std::vector<long> parts;
    long current = 0;
    bool digits = false;
    for (char c : v) {
        if (c >= '0' && c <= '9') {
            if (current > 100'000'000) {
                return std::nullopt;
            }
            current = current * 10 + (c - '0');
            digits = true;
        } else if (c == '.' && digits) {
            parts.push_back(current);
            current = 0;
            digits = false;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) {
        return std::nullopt;
    }
    parts.push_back(current);
    return parts;
}

} // namespace

std::optional<std::string> decodePublicKey(std::string_view base64) {
    const auto key = fromBase64(QString::fromUtf8(base64.data(), static_cast<int>(base64.size())));
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) {
        return std::nullopt;
    }
    return key->toStdString();
}

std::variant<UpdateInfo, std::string> verify(std::string_view document,
                                             const std::string& publicKey) {
    if (sodium_init() < 0) {
        return std::string("signature library unavailable");
    }
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES) {
        return std::string("bad update key");
    }
    const auto outer = QJsonDocument::fromJson(
        QByteArray(document.data(), static_cast<qsizetype>(document.size())));
    if (!outer.isObject()) {
        return std::string("update feed is not a signed document");
    }
    const auto payload = fromBase64(outer.object().value("payload").toString());
    const auto signature = fromBase64(outer.object().value("signature").toString());
    if (!payload || !signature || payload->isEmpty() || signature->size() != crypto_sign_BYTES) {
        return std::string("update feed is not a signed document");
    }
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->constData()),
                                    reinterpret_cast<const unsigned char*>(payload->constData()),
                                    static_cast<unsigned long long>(payload->size()),
                                    reinterpret_cast<const unsigned char*>(publicKey.data())) !=
        0) {
        return std::string("update feed signature is not valid");
    }
    const auto inner = QJsonDocument::fromJson(*payload);
    if (!inner.isObject()) {
        return std::string("update feed release is malformed");
    }
    const auto o = inner.object();
    UpdateInfo info{o.value("version").toString().toStdString(),
                    o.value("notes").toString().toStdString(),
                    o.value("url").toString().toStdString()};
    const QUrl url(QString::fromStdString(info.downloadUrl), QUrl::StrictMode);
    if (!versionParts(info.version) || !url.isValid() || url.scheme() != "https" ||
        url.host().isEmpty()) {
        return std::string("update feed release is malformed");
    }
    return info;
}

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
    auto pa = versionParts(a);
    auto pb = versionParts(b);
    if (!pa || !pb) {
        return std::nullopt;
    }
    const auto n = std::max(pa->size(), pb->size());
    pa->resize(n, 0);
    pb->resize(n, 0);
    if (*pa < *pb) {
        return -1;
    }
    return *pa == *pb ? 0 : 1;
}

UpdateCheckResult judge(const UpdateInfo& release, std::string_view currentVersion) {
    const auto order = compareVersions(release.version, currentVersion);
    if (!order) {
        return {UpdateCheckResult::Kind::failed, std::nullopt,
                "cannot compare versions " + release.version + " and " +
                    std::string(currentVersion)};
    }
    if (*order > 0) {
        return {UpdateCheckResult::Kind::updateAvailable, release, {}};
    }
    return {UpdateCheckResult::Kind::upToDate, std::nullopt, {}};
}

} // namespace velmo::platform::updatefeed
