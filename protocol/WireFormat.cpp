#include "protocol/WireFormat.h"

#include "protocol/Constants.h"
#include "protocol/Utf8.h"

namespace velmo::protocol {
namespace {

class Writer {
public:
    Writer() { out_.resize(4); } // room for the length prefix

    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out_.push_back(static_cast<char>((v >> shift) & 0xFF));
        }
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    bool str(std::string_view s, std::size_t limit) {
        if (s.size() > limit || !isWireText(s)) {
            return false;
        }
        u32(static_cast<std::uint32_t>(s.size()));
        out_.append(s);
        return true;
    }

    std::optional<std::string> finish(std::size_t maxPayload) {
        const std::size_t payload = out_.size() - 4;
        if (payload > maxPayload) {
            return std::nullopt;
        }
        for (int i = 0; i < 4; ++i) {
            out_[i] = static_cast<char>((payload >> (24 - 8 * i)) & 0xFF);
        }
        return std::move(out_);
    }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    bool u8(std::uint8_t& v) {
        if (in_.size() - pos_ < 1) {
            return false;
        }
        v = static_cast<std::uint8_t>(in_[pos_++]);
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (in_.size() - pos_ < 4) {
            return false;
        }
        v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | static_cast<std::uint8_t>(in_[pos_++]);
        }
        return true;
    }
    bool i32(std::int32_t& v) {
        std::uint32_t u = 0;
        if (!u32(u)) {
            return false;
        }
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool str(std::string& s) {
        std::uint32_t n = 0;
        if (!u32(n) || n > in_.size() - pos_) {
            return false;
        }
        const std::string_view bytes = in_.substr(pos_, n);
        if (!isWireText(bytes)) {
            return false;
        }
        s.assign(bytes);
        pos_ += n;
        return true;
    }
    bool atEnd() const { return pos_ == in_.size(); }

private:
    std::string_view in_;
    std::size_t pos_ = 0;
};

void writeHeader(Writer& w, Operation op, std::uint32_t id) {
    w.u8(kWireVersion);
    w.u8(static_cast<std::uint8_t>(op));
    w.u32(id);
}

bool readHeader(Reader& r, Operation& op, std::uint32_t& id) {
    std::uint8_t version = 0;
    std::uint8_t raw = 0;
    if (!r.u8(version) || version != kWireVersion || !r.u8(raw) || !r.u32(id)) {
        return false;
    }
    op = static_cast<Operation>(raw);
    return true;
}

} // namespace

std::optional<std::string> encodeRequest(const Request& request) {
    if (!isKnown(request.operation)) {
        return std::nullopt;
    }
    Writer w;
    writeHeader(w, request.operation, request.id);
    if (request.operation == Operation::killPid) {
        w.i32(request.pid);
        w.i32(request.signal);
    } else if (request.operation == Operation::moveStartupEntry) {
        if (!w.str(request.from, kMaxRequestPayload) || !w.str(request.to, kMaxRequestPayload)) {
            return std::nullopt;
        }
    }
    return w.finish(kMaxRequestPayload);
}

std::optional<std::string> encodeReply(const Reply& reply) {
    Writer w;
    writeHeader(w, reply.operation, reply.id);
    w.i32(reply.result.exitCode);
    if (!w.str(reply.result.output, kMaxReplyPayload)) {
        return std::nullopt;
    }
    return w.finish(kMaxReplyPayload);
}

DecodedRequest decodeRequest(std::string_view payload) {
    DecodedRequest out;
    if (payload.size() > kMaxRequestPayload) {
        return out;
    }
    Reader r(payload);
    Request& req = out.request;
    if (!readHeader(r, req.operation, req.id)) {
        return out;
    }
    if (!isKnown(req.operation)) {
        // Its arguments cannot be checked without knowing their shape; the answer is the same.
        out.status = DecodedRequest::Status::unknownOperation;
        return out;
    }
    bool ok = true;
    if (req.operation == Operation::killPid) {
        ok = r.i32(req.pid) && r.i32(req.signal);
    } else if (req.operation == Operation::moveStartupEntry) {
        ok = r.str(req.from) && r.str(req.to);
    }
    if (ok && r.atEnd()) {
        out.status = DecodedRequest::Status::ok;
    } else {
        out.request = Request{};
    }
    return out;
}

std::optional<Reply> decodeReply(std::string_view payload) {
    if (payload.size() > kMaxReplyPayload) {
        return std::nullopt;
    }
    Reader r(payload);
    Reply reply;
    if (!readHeader(r, reply.operation, reply.id) || !r.i32(reply.result.exitCode) ||
        !r.str(reply.result.output) || !r.atEnd()) {
        return std::nullopt;
    }
    return reply;
}

} // namespace velmo::protocol
