#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmo::diagnostics {

// Length of the well-formed UTF-8 sequence at the start of `text` (1 to 4), or 0 when the first
// byte does not start one (stray continuation, overlong form, surrogate, past U+10FFFF, cut short).
// Async-signal-safe.
std::size_t utf8SequenceLength(std::string_view text);

// `text` with every byte that is not part of a well-formed UTF-8 sequence replaced by "?".
std::string repairUtf8(std::string_view text);

// Text built in storage owned by someone else, for code that runs in a signal handler: nothing
// here allocates, locks or throws. Every byte appended passes a UTF-8 filter, so whatever reaches
// the buffer (or the file behind it) is valid UTF-8. With a file descriptor the buffer is written
// out whenever it fills; without one, text that does not fit is dropped whole characters at a
// time and `truncated()` says so.
class SafeText {
public:
    SafeText(char* buffer, std::size_t capacity, int fd = -1)
        : buf_(buffer), cap_(capacity), fd_(fd) {}
    SafeText(const SafeText&) = delete;
    SafeText& operator=(const SafeText&) = delete;

    SafeText& append(std::string_view text);
    // Like append, but control characters (and DEL) become escapes such as "\n" or "\x1b", so text
    // from outside cannot start a line of its own.
    SafeText& appendEscaped(std::string_view text);
    SafeText& appendDecimal(std::int64_t value);
    SafeText& appendHex(std::uint64_t value); // "0x" and lowercase digits
    SafeText& appendZeroPadded(std::int64_t value, int width);
    SafeText& appendRepeated(char c, std::size_t count);

    // Writes out what is buffered (only with a file descriptor). Returns false once any write
    // has failed.
    bool flush();

    std::string_view view() const { return {buf_, len_}; }
    std::size_t size() const { return len_; }
    bool truncated() const { return truncated_; }
    bool failed() const { return failed_; }
    void clear() { len_ = 0; }

private:
    void put(const char* bytes, std::size_t n);

    char* buf_;
    std::size_t cap_;
    int fd_;
    std::size_t len_ = 0;
    bool truncated_ = false;
    bool failed_ = false;
};

} // namespace velmo::diagnostics
