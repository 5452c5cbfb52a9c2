#include "protocol/SystemGroupRange.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

namespace velmo::protocol {
namespace {

constexpr std::string_view kBlank = " \t\r";

std::optional<gid_t> parseGid(std::string_view text) {
    unsigned long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() ||
        value > 0xfffffffeUL) {
        return std::nullopt;
    }
    return static_cast<gid_t>(value);
}

} // namespace

GidRange parseSystemGidRange(std::string_view text) {
    GidRange range;
    std::optional<gid_t> min;
    std::optional<gid_t> max;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto start = line.find_first_not_of(kBlank);
        if (start == std::string_view::npos || line[start] == '#') {
            continue;
        }
        line.remove_prefix(start);
        const auto keyEnd = line.find_first_of(kBlank);
        if (keyEnd == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, keyEnd);
        std::string_view value = line.substr(keyEnd);
        value.remove_prefix(std::min(value.size(), value.find_first_not_of(kBlank)));
        value = value.substr(0, value.find_first_of(kBlank));
        // The last setting of a key wins, as for the tools that read the file.
        if (key == "SYS_GID_MIN") {
            min = parseGid(value);
        } else if (key == "SYS_GID_MAX") {
            max = parseGid(value);
        }
    }
    range.min = min.value_or(range.min);
    range.max = max.value_or(range.max);
    return range.min <= range.max ? range : GidRange{};
}

GidRange readSystemGidRange(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseSystemGidRange(text.str());
}

} // namespace velmo::protocol
