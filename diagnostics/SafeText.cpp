#include "diagnostics/SafeText.h"

#include <cerrno>
#include <unistd.h>

namespace velmo::diagnostics {

std::size_t utf8SequenceLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) {
            lo = 0xA0; // overlong
        } else if (b0 == 0xED) {
            hi = 0x9F; // surrogates
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) {
            lo = 0x90; // overlong
        } else if (b0 == 0xF4) {
            hi = 0x8F; // past U+10FFFF
        }
    } else {
        return 0;
    }
    if (text.size() < len || p[1] < lo || p[1] > hi) {
        return 0;
    }
    for (std::size_t i = 2; i < len; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) {
            return 0;
        }
    }
    return len;
}

std::string repairUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = utf8SequenceLength(text);
        if (n == 0) {
            out.push_back('?');
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
    return out;
}

void SafeText::put(const char* bytes, std::size_t n) {
    if (len_ + n > cap_ && fd_ >= 0) {
        flush();
    }
    if (len_ + n > cap_) {
        truncated_ = true;
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        buf_[len_ + i] = bytes[i];
    }
    len_ += n;
}

SafeText& SafeText::append(std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = utf8SequenceLength(text);
        if (n == 0) {
            put("?", 1);
            text.remove_prefix(1);
        } else {
            put(text.data(), n);
            text.remove_prefix(n);
        }
    }
    return *this;
}

SafeText& SafeText::appendEscaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7F) {
            // Only plain bytes here; the filter in append sorts out multi-byte sequences.
            const std::size_t n = utf8SequenceLength(text.substr(i));
            append(text.substr(i, n == 0 ? 1 : n));
            i += n == 0 ? 0 : n - 1;
            continue;
        }
        switch (c) {
        case '\n':
            put("\\n", 2);
            break;
        case '\r':
            put("\\r", 2);
            break;
        case '\t':
            put("\\t", 2);
            break;
        default: {
            const char esc[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
            put(esc, 4);
        }
        }
    }
    return *this;
}

SafeText& SafeText::appendDecimal(std::int64_t value) {
    char digits[24];
    int n = 0;
    // Work on the negative side so the most negative value needs no special case.
    std::int64_t v = value < 0 ? value : -value;
    do {
        digits[n++] = static_cast<char>('0' - v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0) {
        digits[n++] = '-';
    }
    char out[24];
    for (int i = 0; i < n; ++i) {
        out[i] = digits[n - 1 - i];
    }
    put(out, static_cast<std::size_t>(n));
    return *this;
}

SafeText& SafeText::appendHex(std::uint64_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    char out[18] = {'0', 'x'};
    int digits = 1;
    for (std::uint64_t v = value >> 4; v != 0; v >>= 4) {
        ++digits;
    }
    for (int i = 0; i < digits; ++i) {
        out[2 + digits - 1 - i] = kHex[(value >> (4 * i)) & 0xF];
    }
    put(out, 2 + static_cast<std::size_t>(digits));
    return *this;
}

SafeText& SafeText::appendZeroPadded(std::int64_t value, int width) {
    int digits = 1;
    for (std::int64_t v = value < 0 ? -value : value; v >= 10; v /= 10) {
        ++digits;
    }
    if (value < 0) {
        put("-", 1);
    }
    for (int i = digits; i < width; ++i) {
        put("0", 1);
    }
    return appendDecimal(value < 0 ? -value : value);
}

SafeText& SafeText::appendRepeated(char c, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        append(std::string_view(&c, 1));
    }
    return *this;
}

bool SafeText::flush() {
    if (fd_ < 0) {
        return !failed_;
    }
    std::size_t off = 0;
    while (off < len_ && !failed_) {
        const ssize_t n = ::write(fd_, buf_ + off, len_ - off);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failed_ = true;
            break;
        }
        off += static_cast<std::size_t>(n);
    }
    len_ = 0;
    return !failed_;
}

} // namespace velmo::diagnostics
