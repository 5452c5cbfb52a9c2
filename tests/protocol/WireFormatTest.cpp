#include "protocol/WireFormat.h"
#include "protocol/Constants.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo::protocol {
namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

std::string withLength(const std::string& payload) {
    const auto n = payload.size();
    return bytes({static_cast<int>(n >> 24) & 0xFF, static_cast<int>(n >> 16) & 0xFF,
                  static_cast<int>(n >> 8) & 0xFF, static_cast<int>(n) & 0xFF}) +
           payload;
}

// Golden bytes: one frame of each shape, written out by hand.
TEST(WireFormatTest, RequestWithoutArgumentsHasGoldenBytes) {
    const auto frame = encodeRequest(Request::ping(0x01020304));
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, bytes({0, 0, 0, 6, 1, 1, 1, 2, 3, 4}));
}

TEST(WireFormatTest, KillRequestHasGoldenBytes) {
    const auto frame = encodeRequest(Request::kill(7, 4242, 15));
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, bytes({0, 0, 0, 14, 1, 5, 0, 0, 0, 7, 0, 0, 0x10, 0x92, 0, 0, 0, 15}));
    const auto negative = encodeRequest(Request::kill(1, -5, 0));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->substr(10, 4), bytes({0xFF, 0xFF, 0xFF, 0xFB}));
}

TEST(WireFormatTest, MoveRequestHasGoldenBytes) {
    const auto frame = encodeRequest(Request::moveStartupEntry(2, "/a", "/b"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame,
              bytes({0, 0, 0, 18, 1, 7, 0, 0, 0, 2, 0, 0, 0, 2, '/', 'a', 0, 0, 0, 2, '/', 'b'}));
}

TEST(WireFormatTest, ReplyHasGoldenBytes) {
    const auto frame = encodeReply({Operation::purgeMemory, 9, {-2, "ok"}});
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame,
              bytes({0, 0, 0, 16, 1, 3, 0, 0, 0, 9, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 2, 'o', 'k'}));
}

TEST(WireFormatTest, RequestsRoundTrip) {
    const Request requests[] = {
        Request::ping(1),
        Request::version(2),
        Request::purgeMemory(3),
        Request::flushDNS(4),
        Request::kill(5, 1234, 9),
        Request::dumpBackgroundTasks(6),
        Request::moveStartupEntry(0xFFFFFFFF, "/etc/xdg/autostart/é.desktop",
                                  "/etc/xdg/autostart/é.desktop.velmo-disabled"),
        Request::moveStartupEntry(8, "", ""),
    };
    for (const auto& request : requests) {
        const auto frame = encodeRequest(request);
        ASSERT_TRUE(frame);
        const auto decoded = decodeRequest(std::string_view(*frame).substr(4));
        EXPECT_EQ(decoded.status, DecodedRequest::Status::ok);
        EXPECT_EQ(decoded.request, request);
    }
}

TEST(WireFormatTest, RepliesRoundTripIncludingUnknownOperations) {
    const Reply replies[] = {
        {Operation::ping, 1, {0, std::string(kPingText)}},
        {Operation::killPid, 2, {3, "kill failed: No such process"}},
        {static_cast<Operation>(200), 3, {-1, "Rejected: unknown operation"}},
        {Operation::flushDNS, 4, {0, ""}},
    };
    for (const auto& reply : replies) {
        const auto frame = encodeReply(reply);
        ASSERT_TRUE(frame);
        EXPECT_EQ(decodeReply(std::string_view(*frame).substr(4)), reply);
    }
}

TEST(WireFormatTest, EncoderRefusesWhatCannotBeSent) {
    EXPECT_FALSE(encodeRequest(Request::of(static_cast<Operation>(0), 1)));
    EXPECT_FALSE(encodeRequest(Request::of(static_cast<Operation>(8), 1)));
    EXPECT_FALSE(encodeRequest(Request::moveStartupEntry(1, std::string("a\0b", 3), "b")));
    EXPECT_FALSE(encodeRequest(Request::moveStartupEntry(1, "\xFF", "b")));
    EXPECT_FALSE(
        encodeRequest(Request::moveStartupEntry(1, std::string(kMaxRequestPayload, 'a'), "b")));
    // Just at the limit: header 6 + two length fields 8 + strings.
    const std::string big(kMaxRequestPayload - 6 - 8 - 1, 'a');
    EXPECT_TRUE(encodeRequest(Request::moveStartupEntry(1, big, "b")));
    EXPECT_FALSE(encodeRequest(Request::moveStartupEntry(1, big, "bc")));
    EXPECT_FALSE(encodeReply({Operation::ping, 1, {0, std::string(kMaxReplyPayload, 'x')}}));
    EXPECT_FALSE(encodeReply({Operation::ping, 1, {0, "\xC0\x80"}}));
}

struct MalformedCase {
    const char* name;
    std::string payload;
};

TEST(WireFormatTest, MalformedRequestsAreRefused) {
    const std::string move = bytes({1, 7, 0, 0, 0, 1});
    // The header the cases share starts a well-formed move: each case is refused for what follows.
    ASSERT_EQ(decodeRequest(move + bytes({0, 0, 0, 1, 'a', 0, 0, 0, 1, 'b'})).status,
              DecodedRequest::Status::ok);
    const MalformedCase cases[] = {
        {"empty", ""},
        {"header cut", bytes({1, 1, 0, 0})},
        {"unknown version", bytes({2, 1, 0, 0, 0, 1})},
        {"version zero", bytes({0, 1, 0, 0, 0, 1})},
        {"trailing byte after ping", bytes({1, 1, 0, 0, 0, 1, 0})},
        {"kill cut in half", bytes({1, 5, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0})},
        {"kill with trailing bytes", bytes({1, 5, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 15, 0})},
        {"string longer than payload", move + bytes({0, 0, 0, 9, 'a', 0, 0, 0, 0})},
        {"huge string length", move + bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
        {"second string missing", move + bytes({0, 0, 0, 1, 'a'})},
        {"invalid UTF-8", move + bytes({0, 0, 0, 1, 0xFF, 0, 0, 0, 1, 'b'})},
        {"embedded NUL", move + bytes({0, 0, 0, 3, 'a', 0, 'b', 0, 0, 0, 1, 'b'})},
        {"trailing after strings", move + bytes({0, 0, 0, 1, 'a', 0, 0, 0, 1, 'b', 'c'})},
        {"over the limit", bytes({1, 1, 0, 0, 0, 1}) + std::string(kMaxRequestPayload, 'x')},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeRequest(c.payload);
        EXPECT_EQ(decoded.status, DecodedRequest::Status::malformed) << c.name;
    }
}

TEST(WireFormatTest, UnknownOperationKeepsItsIdWhateverFollows) {
    for (int op : {0, 8, 255}) {
        const auto decoded = decodeRequest(bytes({1, op, 0, 0, 1, 0, 'x', 'y'}));
        EXPECT_EQ(decoded.status, DecodedRequest::Status::unknownOperation);
        EXPECT_EQ(static_cast<int>(decoded.request.operation), op);
        EXPECT_EQ(decoded.request.id, 256u);
    }
}

TEST(WireFormatTest, MalformedRepliesAreRefused) {
    const std::string head = bytes({1, 3, 0, 0, 0, 1, 0, 0, 0, 0});
    EXPECT_TRUE(decodeReply(head + bytes({0, 0, 0, 0})));
    EXPECT_FALSE(decodeReply(head));
    EXPECT_FALSE(decodeReply(head + bytes({0, 0, 0, 1})));
    EXPECT_FALSE(decodeReply(head + bytes({0, 0, 0, 0, 'x'})));
    EXPECT_FALSE(decodeReply(head + bytes({0, 0, 0, 1, 0})));
    EXPECT_FALSE(decodeReply(bytes({9, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})));
}

TEST(WireFormatTest, GoldenFrameDecodesToItsRequest) {
    const auto decoded = decodeRequest(
        withLength(bytes({1, 5, 0, 0, 0, 7, 0, 0, 0x10, 0x92, 0, 0, 0, 15})).substr(4));
    ASSERT_EQ(decoded.status, DecodedRequest::Status::ok);
    EXPECT_EQ(decoded.request, Request::kill(7, 4242, 15));
}

} // namespace
} // namespace velmo::protocol
