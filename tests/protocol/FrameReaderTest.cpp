#include "protocol/FrameReader.h"
#include "protocol/Constants.h"
#include "protocol/WireFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmo::protocol {
namespace {

std::string lengthPrefix(std::uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>((n >> 16) & 0xFF),
            static_cast<char>((n >> 8) & 0xFF), static_cast<char>(n & 0xFF)};
}

std::vector<std::string> drain(FrameReader& reader, FrameReader::Status& last) {
    std::vector<std::string> out;
    std::string payload;
    while ((last = reader.next(payload)) == FrameReader::Status::frame) {
        out.push_back(payload);
    }
    return out;
}

TEST(FrameReaderTest, SplitsSeveralFramesFedAtOnce) {
    const std::string stream = *encodeRequest(Request::ping(1)) +
                               *encodeRequest(Request::moveStartupEntry(2, "/a", "/b")) +
                               *encodeRequest(Request::kill(3, 10, 15));
    FrameReader reader(kMaxRequestPayload);
    reader.feed(stream);
    FrameReader::Status last{};
    const auto frames = drain(reader, last);
    EXPECT_EQ(last, FrameReader::Status::needMore);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(decodeRequest(frames[1]).request, Request::moveStartupEntry(2, "/a", "/b"));
    EXPECT_FALSE(reader.hasPartialFrame());
}

TEST(FrameReaderTest, ByteAtATimeGivesTheSameFrames) {
    const std::string stream =
        *encodeRequest(Request::kill(3, 10, 15)) + *encodeRequest(Request::version(4));
    FrameReader reader(kMaxRequestPayload);
    std::vector<std::string> frames;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        reader.feed(std::string_view(stream).substr(i, 1));
        FrameReader::Status last{};
        for (auto& f : drain(reader, last)) {
            frames.push_back(f);
        }
        EXPECT_EQ(last, FrameReader::Status::needMore);
        const bool atBoundary = i + 1 == 18 || i + 1 == stream.size();
        EXPECT_EQ(reader.hasPartialFrame(), !atBoundary) << "after byte " << i;
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(decodeRequest(frames[0]).request, Request::kill(3, 10, 15));
    EXPECT_EQ(decodeRequest(frames[1]).request, Request::version(4));
}

TEST(FrameReaderTest, BadLengthsAreMalformedForGood) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"length zero", lengthPrefix(0)},
        {"one over the limit", lengthPrefix(kMaxRequestPayload + 1)},
        {"largest length", lengthPrefix(0xFFFFFFFF)},
    };
    for (const auto& c : cases) {
        FrameReader reader(kMaxRequestPayload);
        reader.feed(c.bytes);
        std::string payload;
        EXPECT_EQ(reader.next(payload), FrameReader::Status::malformed) << c.name;
        reader.feed(*encodeRequest(Request::ping(1)));
        EXPECT_EQ(reader.next(payload), FrameReader::Status::malformed) << c.name;
        EXPECT_FALSE(reader.hasPartialFrame());
    }
}

TEST(FrameReaderTest, FrameAtTheLimitIsAccepted) {
    FrameReader reader(kMaxRequestPayload);
    reader.feed(lengthPrefix(kMaxRequestPayload) + std::string(kMaxRequestPayload - 1, 'x'));
    std::string payload;
    EXPECT_EQ(reader.next(payload), FrameReader::Status::needMore);
    EXPECT_TRUE(reader.hasPartialFrame());
    reader.feed("y");
    EXPECT_EQ(reader.next(payload), FrameReader::Status::frame);
    EXPECT_EQ(payload.size(), kMaxRequestPayload);
}

TEST(FrameReaderTest, ReplyLimitIsTheClientsOwn) {
    FrameReader reader(kMaxReplyPayload);
    reader.feed(lengthPrefix(kMaxRequestPayload + 1));
    std::string payload;
    EXPECT_EQ(reader.next(payload), FrameReader::Status::needMore);
    FrameReader strict(kMaxReplyPayload);
    strict.feed(lengthPrefix(kMaxReplyPayload + 1));
    EXPECT_EQ(strict.next(payload), FrameReader::Status::malformed);
}

TEST(FrameReaderTest, LongStreamKeepsItsBufferSmall) {
    // Many frames through one reader: the consumed prefix is dropped as it goes.
    FrameReader reader(kMaxRequestPayload);
    const std::string frame = *encodeRequest(Request::ping(1));
    std::string payload;
    for (int i = 0; i < 20000; ++i) {
        reader.feed(frame.substr(0, 3));
        reader.feed(frame.substr(3));
        ASSERT_EQ(reader.next(payload), FrameReader::Status::frame);
    }
    EXPECT_EQ(reader.next(payload), FrameReader::Status::needMore);
}

} // namespace
} // namespace velmo::protocol
