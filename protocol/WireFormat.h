#pragma once

#include "protocol/HelperReply.h"
#include "protocol/Operation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The helper's wire format. A connection carries a stream of frames, each `len:u32be` followed by
// `len` payload bytes (1..16 KiB for requests, 1..1 MiB for replies).
//
//   request payload: ver:u8 (=1)  op:u8  id:u32be  arguments
//   reply payload:   ver:u8 (=1)  op:u8  id:u32be  code:i32be  text
//
// Arguments by operation: killPid = pid:i32be signal:i32be; moveStartupEntry = from, to;
// all others none. A string is `n:u32be` followed by n bytes of UTF-8 without NUL.
// A reply echoes the request's op and id, so a client may have several requests in flight on
// one connection and match the replies by id.
//
// Typical client use:
//   auto frame = encodeRequest(Request::kill(nextId++, pid, SIGTERM));   // nullopt: bad argument
//   write(fd, frame->data(), frame->size());
//   FrameReader reader(kMaxReplyPayload);
//   reader.feed(bytesFromSocket);
//   std::string payload;
//   while (reader.next(payload) == FrameReader::Status::frame) {
//       if (auto reply = decodeReply(payload)) { ...match reply->id... } else { close; }
//   }
namespace velmo::protocol {

struct Request {
    Operation operation = Operation::ping;
    std::uint32_t id = 0;
    std::int32_t pid = 0;    // killPid only
    std::int32_t signal = 0; // killPid only
    std::string from;        // moveStartupEntry only
    std::string to;          // moveStartupEntry only

    bool operator==(const Request&) const = default;

    static Request of(Operation operation, std::uint32_t id) {
        Request r;
        r.operation = operation;
        r.id = id;
        return r;
    }
    static Request ping(std::uint32_t id) { return of(Operation::ping, id); }
    static Request version(std::uint32_t id) { return of(Operation::version, id); }
    static Request purgeMemory(std::uint32_t id) { return of(Operation::purgeMemory, id); }
    static Request flushDNS(std::uint32_t id) { return of(Operation::flushDNS, id); }
    static Request dumpBackgroundTasks(std::uint32_t id) {
        return of(Operation::dumpBackgroundTasks, id);
    }
    static Request kill(std::uint32_t id, std::int32_t pid, std::int32_t signal) {
        Request r = of(Operation::killPid, id);
        r.pid = pid;
        r.signal = signal;
        return r;
    }
    static Request moveStartupEntry(std::uint32_t id, std::string from, std::string to) {
        Request r = of(Operation::moveStartupEntry, id);
        r.from = std::move(from);
        r.to = std::move(to);
        return r;
    }
};

struct Reply {
    Operation operation = Operation::ping;
    std::uint32_t id = 0;
    HelperReply result;

    bool operator==(const Reply&) const = default;
};

// Whole frames (length prefix included), ready to write. nullopt when the message cannot be sent:
// an unknown operation, a string that is not wire text, or a payload over its limit.
std::optional<std::string> encodeRequest(const Request& request);
std::optional<std::string> encodeReply(const Reply& reply);

// Decodes one request payload (without its length prefix). `unknownOperation` carries the
// operation byte and id so the server can answer; anything `malformed` closes the connection.
struct DecodedRequest {
    enum class Status { ok, unknownOperation, malformed };
    Status status = Status::malformed;
    Request request;
};
DecodedRequest decodeRequest(std::string_view payload);

// Decodes one reply payload (without its length prefix); nullopt when malformed.
std::optional<Reply> decodeReply(std::string_view payload);

} // namespace velmo::protocol
