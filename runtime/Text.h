#pragma once

#include <string_view>
#include <vector>

// Header-only and free of Qt: the /proc parsers the fuzzers take alone use it too.
namespace velmo::runtime {

// ASCII whitespace as the C locale's isspace has it; never locale-dependent, so a parse of
// /proc or of a desktop entry reads the same on every system.
constexpr bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// `c` with an ASCII capital made small; every other byte as it is, whatever the locale.
constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal but for ASCII letter case: names from X properties and desktop entries, which match
// without regard to case.
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// `s` without leading and trailing ASCII whitespace; a view into the same characters.
constexpr std::string_view trim(std::string_view s) {
    while (!s.empty() && isAsciiSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isAsciiSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// `s` without leading and trailing spaces and tabs; line breaks stay. For names, where a break
// inside the text is part of what was given.
constexpr std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// The non-empty pieces of `s` between `separator`s: "com..example." gives "com", "example".
// Views into the same characters.
inline std::vector<std::string_view> splitSkippingEmpty(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= s.size()) {
        auto end = s.find(separator, start);
        if (end == std::string_view::npos) {
            end = s.size();
        }
        if (end > start) {
            parts.push_back(s.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

} // namespace velmo::runtime
