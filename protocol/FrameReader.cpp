#include "protocol/FrameReader.h"

#include <cstdint>

namespace velmo::protocol {

FrameReader::FrameReader(std::size_t maxPayload) : maxPayload_(maxPayload) {}

void FrameReader::feed(std::string_view bytes) {
    if (malformed_ || bytes.empty()) {
        return;
    }
    if (pos_ > 0 && pos_ == buffer_.size()) {
        buffer_.clear();
        pos_ = 0;
    } else if (pos_ > 4096 && pos_ * 2 > buffer_.size()) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    buffer_.append(bytes);
}

FrameReader::Status FrameReader::next(std::string& payload) {
    if (malformed_) {
        return Status::malformed;
    }
    const std::size_t available = buffer_.size() - pos_;
    if (available < 4) {
        return Status::needMore;
    }
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        length = (length << 8) | static_cast<std::uint8_t>(buffer_[pos_ + i]);
    }
    if (length == 0 || length > maxPayload_) {
        malformed_ = true;
        buffer_.clear();
        buffer_.shrink_to_fit();
        pos_ = 0;
        return Status::malformed;
    }
    if (available - 4 < length) {
        return Status::needMore;
    }
    payload.assign(buffer_, pos_ + 4, length);
    pos_ += 4 + length;
    return Status::frame;
}

} // namespace velmo::protocol
