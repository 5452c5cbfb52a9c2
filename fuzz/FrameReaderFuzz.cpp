#include "protocol/Constants.h"
#include "protocol/FrameReader.h"
#include "protocol/WireFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace velmo::protocol;

// Feeds the input in chunks whose sizes come from the input itself, decodes every payload as a
// request and as a reply, and checks that whatever decodes encodes back to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t step = 1 + data[0] % 17;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    FrameReader reader(kMaxRequestPayload);
    std::string payload;
    for (std::size_t pos = 0; pos < input.size(); pos += step) {
        reader.feed(input.substr(pos, step));
        FrameReader::Status status;
        while ((status = reader.next(payload)) == FrameReader::Status::frame) {
            if (payload.empty() || payload.size() > kMaxRequestPayload) {
                std::abort();
            }
            const DecodedRequest request = decodeRequest(payload);
            if (request.status == DecodedRequest::Status::ok) {
                const auto again = encodeRequest(request.request);
                if (!again || std::string_view(*again).substr(4) != payload) {
                    std::abort();
                }
            }
            if (const auto reply = decodeReply(payload)) {
                const auto again = encodeReply(*reply);
                if (!again || std::string_view(*again).substr(4) != payload) {
                    std::abort();
                }
            }
        }
        if (status == FrameReader::Status::malformed) {
            break;
        }
    }
    return 0;
}
