#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmo::protocol {

// Cuts a byte stream into frame payloads, however the bytes arrive (one at a time, several frames
// at once). The length prefix is checked against the limit before any room is made for the
// payload, so a peer cannot make the reader allocate more than limit + one read's worth.
// After a malformed length (0 or over the limit) the reader stays malformed: the stream cannot be
// resynchronised and the connection must be closed.
class FrameReader {
public:
    enum class Status { needMore, frame, malformed };

    // `maxPayload`: kMaxRequestPayload on the daemon's side, kMaxReplyPayload on the app's.
    explicit FrameReader(std::size_t maxPayload);

    // Appends bytes as they come from the socket.
    void feed(std::string_view bytes);

    // Takes the next complete payload out of the buffer.
    Status next(std::string& payload);

    // True while part of a frame has arrived but not all of it (for a stalled-sender limit).
    bool hasPartialFrame() const { return !malformed_ && pos_ < buffer_.size(); }

private:
    std::size_t maxPayload_;
    std::string buffer_;
    std::size_t pos_ = 0; // start of unread bytes in buffer_
    bool malformed_ = false;
};

} // namespace velmo::protocol
