#include "runtime/PlistShape.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmo::runtime {
namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;

std::uint64_t readBigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return v;
}

bool validWidth(std::size_t w) {
    return w == 1 || w == 2 || w == 4 || w == 8;
}

// The object table of a binary list, as far as counting its expansion needs it.
class BinaryWalk {
public:
    BinaryWalk(std::string_view bytes, PlistShapeLimits limits) : bytes_(bytes), limits_(limits) {}

    bool run() {
        if (bytes_.size() < kBinaryMagic.size() + kTrailerSize) {
            return false;
        }
        const std::size_t trailer = bytes_.size() - kTrailerSize;
        offsetWidth_ = static_cast<unsigned char>(bytes_[trailer + 6]);
        refWidth_ = static_cast<unsigned char>(bytes_[trailer + 7]);
        const auto count = readBigEndian(bytes_, trailer + 8, 8);
        const auto top = readBigEndian(bytes_, trailer + 16, 8);
        const auto table = readBigEndian(bytes_, trailer + 24, 8);
        if (!validWidth(offsetWidth_) || !validWidth(refWidth_) || count == 0 || top >= count ||
            table < kBinaryMagic.size() || table > trailer ||
            count > (trailer - table) / offsetWidth_) {
            return false;
        }
        table_ = static_cast<std::size_t>(table);
        expanded_.assign(static_cast<std::size_t>(count), 0);
        state_.assign(static_cast<std::size_t>(count), State::unseen);
        height_.assign(static_cast<std::size_t>(count), 0);
        return visit(top, 1).has_value();
    }

private:
    enum class State : std::uint8_t { unseen, open, done };

    std::optional<std::size_t> objectOffset(std::uint64_t index) const {
        const auto at = readBigEndian(bytes_, table_ + index * offsetWidth_, offsetWidth_);
        if (at < kBinaryMagic.size() || at >= table_) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(at);
    }

    // The member count of a container whose marker sits at `at`, and where its references start.
    std::optional<std::pair<std::uint64_t, std::size_t>> containerCount(std::size_t at) const {
        const auto marker = static_cast<unsigned char>(bytes_[at]);
        std::uint64_t n = marker & 0x0F;
        std::size_t refs = at + 1;
        if (n == 0x0F) {
            if (refs >= table_) {
                return std::nullopt;
            }
            const auto intMarker = static_cast<unsigned char>(bytes_[refs]);
            const std::size_t width = std::size_t{1} << (intMarker & 0x0F);
            if ((intMarker & 0xF0) != 0x10 || width > 8 || refs + 1 + width > table_) {
                return std::nullopt;
            }
            n = readBigEndian(bytes_, refs + 1, width);
            refs += 1 + width;
        }
        return std::make_pair(n, refs);
    }

    // libplist keeps a string's declared length but reads dictionary keys back with an assertion
    // that the length is strlen's: a key holding NUL would abort the process.
    bool stringWithoutNul(std::size_t at, std::size_t unit) const {
        const auto counted = containerCount(at);
        if (!counted || counted->first > (table_ - counted->second) / unit) {
            return false;
        }
        const auto text = bytes_.substr(counted->second, counted->first * unit);
        for (std::size_t i = 0; i < text.size(); i += unit) {
            if (text[i] == '\0' && (unit == 1 || text[i + 1] == '\0')) {
                return false;
            }
        }
        return true;
    }

    // The number of nodes the object becomes, and how deep it nests; nullopt past the limits.
    std::optional<std::size_t> visit(std::uint64_t index, int depth) {
        if (depth > limits_.maxDepth || index >= state_.size()) {
            return std::nullopt;
        }
        const auto i = static_cast<std::size_t>(index);
        if (state_[i] == State::open) {
            return std::nullopt; // an object that holds itself
        }
        if (state_[i] == State::done) {
            return depth + height_[i] > limits_.maxDepth ? std::nullopt
                                                         : std::optional(expanded_[i]);
        }
        const auto at = objectOffset(index);
        if (!at) {
            return std::nullopt;
        }
        state_[i] = State::open;
        const auto kind = static_cast<unsigned char>(bytes_[*at]) & 0xF0;
        if ((kind == 0x50 || kind == 0x60) && !stringWithoutNul(*at, kind == 0x60 ? 2 : 1)) {
            return std::nullopt;
        }
        std::size_t total = 1;
        int height = 0;
        if (kind == 0xA0 || kind == 0xC0 || kind == 0xD0) {
            const auto counted = containerCount(*at);
            if (!counted) {
                return std::nullopt;
            }
            const auto [n, refs] = *counted;
            const std::uint64_t members = kind == 0xD0 ? n * 2 : n;
            if (n > table_ || members > (table_ - refs) / refWidth_) {
                return std::nullopt;
            }
            for (std::uint64_t m = 0; m < members; ++m) {
                const auto child = readBigEndian(bytes_, refs + m * refWidth_, refWidth_);
                const auto size = visit(child, depth + 1);
                if (!size) {
                    return std::nullopt;
                }
                total += *size;
                height = std::max(height, 1 + height_[static_cast<std::size_t>(child)]);
                if (total > limits_.maxNodes) {
                    return std::nullopt;
                }
            }
        }
        state_[i] = State::done;
        expanded_[i] = total;
        height_[i] = height;
        return total;
    }

    std::string_view bytes_;
    PlistShapeLimits limits_;
    std::size_t offsetWidth_ = 0;
    std::size_t refWidth_ = 0;
    std::size_t table_ = 0;
    std::vector<std::size_t> expanded_;
    std::vector<State> state_;
    std::vector<int> height_;
};

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '.';
}

// Counts every element as a node and every opening array or dict tag that is not closed at once
// as a level; tags inside comments count too, which can only make the estimate larger than
// libplist's.
// A NUL written as a character reference ("&#0;", "&#x00;"), which libplist puts into keys.
bool namesNul(std::string_view text) {
    for (auto at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        std::size_t i = at + 2;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        i += hex ? 1 : 0;
        const std::size_t digits = i;
        while (i < text.size() && text[i] == '0') {
            ++i;
        }
        if (i > digits && i < text.size() && text[i] == ';') {
            return true;
        }
    }
    return false;
}

bool xmlShapeWithin(std::string_view text, PlistShapeLimits limits) {
    if (text.find('\0') != std::string_view::npos || namesNul(text)) {
        return false;
    }
    int depth = 0;
    std::size_t nodes = 0;
    for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        const bool closing = i + 1 < text.size() && text[i + 1] == '/';
        const std::size_t name = i + (closing ? 2 : 1);
        std::size_t end = name;
        while (end < text.size() && isNameChar(text[end])) {
            ++end;
        }
        const auto tag = text.substr(name, end - name);
        if (!closing && !tag.empty() && ++nodes > limits.maxNodes) {
            return false;
        }
        if (tag != "array" && tag != "dict") {
            continue;
        }
        const auto close = text.find('>', end);
        const bool empty = close != std::string_view::npos && close > end && text[close - 1] == '/';
        if (closing) {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (!empty && ++depth > limits.maxDepth) {
            return false;
        }
    }
    return true;
}

} // namespace

bool plistShapeWithin(std::string_view bytes, PlistShapeLimits limits) {
    if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic) {
        return BinaryWalk(bytes, limits).run();
    }
    return xmlShapeWithin(bytes, limits);
}

} // namespace velmo::runtime
