#include "platform/linux/HttpsUpdateChecker.h"
#include "platform/linux/SignedUpdateFeed.h"
#include "runtime/ManualScheduler.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <sodium.h>

using velmo::platform::HttpsUpdateChecker;
using velmo::platform::UpdateCheckResult;
using velmo::platform::UpdateFetch;
using velmo::platform::UpdateInfo;
using Kind = UpdateCheckResult::Kind;
namespace feed = velmo::platform::updatefeed;

namespace {

// A key pair made for the test, and documents signed with it.
struct TestKeys {
    TestKeys() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey, secretKey);
    }
    std::string publicBase64() const {
        return QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey)
            .toBase64()
            .toStdString();
    }
    std::string sign(const std::string& payload, bool corrupt = false) const {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(payload.data()),
                             payload.size(), secretKey);
        if (corrupt) {
            sig[5] ^= 1;
        }
        return R"({"payload": ")" + QByteArray::fromStdString(payload).toBase64().toStdString() +
               R"(", "signature": ")" +
               QByteArray(reinterpret_cast<const char*>(sig), sizeof sig).toBase64().toStdString() +
               R"("})";
    }
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
};

std::string release(const std::string& version,
                    const std::string& url = "https://velmo.invalid/get") {
    return R"({"version": ")" + version + R"(", "notes": "Better rings.", "url": ")" + url +
           R"("})";
}

// Answers with a fixed body on a later pass and records what was fetched.
struct FakeTransport final : velmo::platform::UpdateTransport {
    explicit FakeTransport(velmo::runtime::Scheduler& s) : sched(s) {}
    void fetch(const std::string& url, Done done) override {
        fetched.push_back(url);
        sched.post([done = std::move(done), answer = answer] { done(answer); });
    }
    velmo::runtime::Scheduler& sched;
    UpdateFetch answer;
    std::vector<std::string> fetched;
};

class Checker : public ::testing::Test {
protected:
    UpdateCheckResult check(const std::string& feedUrl, const std::string& key) {
        HttpsUpdateChecker checker(sched, transport, {feedUrl, key, "1.2.0"});
        std::optional<UpdateCheckResult> result;
        checker.check([&](UpdateCheckResult r) { result = std::move(r); });
        EXPECT_FALSE(result) << "answered inside check()";
        sched.runPending();
        EXPECT_TRUE(result);
        return result.value_or(UpdateCheckResult{});
    }

    TestKeys keys;
    velmo::runtime::ManualScheduler sched;
    FakeTransport transport{sched};
    const std::string feedUrl = "https://velmo.invalid/feed.json";
};

TEST_F(Checker, ACorrectlySignedNewerReleaseIsReportedAndOlderOrSameIsNot) {
    transport.answer = {true, keys.sign(release("1.10.0"))};
    EXPECT_EQ(check(feedUrl, keys.publicBase64()),
              (UpdateCheckResult{Kind::updateAvailable,
                                 UpdateInfo{"1.10.0", "Better rings.", "https://velmo.invalid/get"},
                                 {}}));
    EXPECT_EQ(transport.fetched, std::vector<std::string>{feedUrl});
    for (const char* v : {"1.2.0", "1.2", "1.1.9", "0.9"}) {
        transport.answer = {true, keys.sign(release(v))};
        EXPECT_EQ(check(feedUrl, keys.publicBase64()).kind, Kind::upToDate) << v;
    }
}

TEST_F(Checker, ABadSignatureOrAnotherKeyIsRefusedBeforeTheReleaseIsRead) {
    transport.answer = {true, keys.sign(release("9.0.0"), true)};
    EXPECT_EQ(
        check(feedUrl, keys.publicBase64()),
        (UpdateCheckResult{Kind::failed, std::nullopt, "update feed signature is not valid"}));
    TestKeys otherKeys;
    transport.answer = {true, otherKeys.sign(release("9.0.0"))};
    EXPECT_EQ(check(feedUrl, keys.publicBase64()).error, "update feed signature is not valid");
    const std::string unsignedFeed = release("9.0.0");
    transport.answer = {true, unsignedFeed};
    EXPECT_EQ(check(feedUrl, keys.publicBase64()).error, "update feed is not a signed document");
}

TEST_F(Checker, OnlyHttpsFeedsAndDownloadPagesAndRealKeysAreAccepted) {
    transport.answer = {true, keys.sign(release("9.0.0"))};
    for (const char* url :
         {"http://velmo.invalid/feed.json", "file:///tmp/feed.json", "feed.json", ""}) {
        EXPECT_EQ(check(url, keys.publicBase64()).error, "update feed must be an https address")
            << url;
    }
    EXPECT_EQ(transport.fetched.size(), 0u);
    EXPECT_EQ(check(feedUrl, "not-a-key").error, "update key is not a valid Ed25519 public key");

    for (const char* page : {"http://velmo.invalid/get", "javascript:alert(1)", "https://"}) {
        transport.answer = {true, keys.sign(release("9.0.0", page))};
        EXPECT_EQ(check(feedUrl, keys.publicBase64()).error, "update feed release is malformed")
            << page;
    }
    transport.answer = {true, keys.sign(release("9.0-beta"))};
    EXPECT_EQ(check(feedUrl, keys.publicBase64()).error, "update feed release is malformed");
    transport.answer = {false, "Host velmo.invalid not found"};
    EXPECT_EQ(check(feedUrl, keys.publicBase64()).error, "Host velmo.invalid not found");
}

TEST(UpdateVersions, NumericDottedComparison) {
    EXPECT_EQ(feed::compareVersions("1.10", "1.9"), 1);
    EXPECT_EQ(feed::compareVersions("1.2", "1.2.0"), 0);
    EXPECT_EQ(feed::compareVersions("1.2.0", "1.2.1"), -1);
    EXPECT_EQ(feed::compareVersions("1..2", "1.2"), std::nullopt);
    EXPECT_EQ(feed::compareVersions("1.2.", "1.2"), std::nullopt);
    EXPECT_EQ(feed::compareVersions("", "1"), std::nullopt);
    EXPECT_EQ(feed::compareVersions("99999999999999999999", "1"), std::nullopt);
}

} // namespace
