#include "core/PlatformWords.h"

#include <cctype>

namespace velmo::core {
namespace {

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

std::string replaceWholeWords(std::string text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        const bool startOk = pos == 0 || !isWordChar(text[pos - 1]) || !isWordChar(from.front());
        const std::size_t end = pos + from.size();
        const bool endOk = end >= text.size() || !isWordChar(text[end]) || !isWordChar(from.back());
        if (startOk && endOk) {
            text.replace(pos, from.size(), to);
            pos += to.size();
        } else {
            pos = end;
        }
    }
    return text;
}

} // namespace

std::string platformText(std::string_view text) {
    std::string out(text);
    for (const auto& w : kPlatformWords) {
        out = replaceWholeWords(std::move(out), w.original, w.replacement);
    }
    return out;
}

} // namespace velmo::core
