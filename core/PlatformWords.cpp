/*
 * Rewrites a text by applying each table entry in turn as a whole-word replacement. A replacement
 * that opens the text or a sentence is capitalised.
 */
#include "core/PlatformWords.h"

#include <cctype>

namespace velmo::core {
namespace {

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Whether a word at `pos` opens the text or a sentence: only spaces between it and the start,
// a sentence's end or a line break.
bool startsSentence(const std::string& text, std::size_t pos) {
    while (pos > 0 && (text[pos - 1] == ' ' || text[pos - 1] == '\t')) {
        --pos;
    }
    if (pos == 0) {
        return true;
    }
    const char before = text[pos - 1];
    return before == '.' || before == '!' || before == '?' || before == '\n';
}

std::string replaceWholeWords(std::string text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        // A match may sit against a word character only where the phrase's own edge is not one. So
        // "Mac" inside "iMac" or "Machine" is skipped, because both characters at that edge are
        // alphanumeric.
        const bool startOk = pos == 0 || !isWordChar(text[pos - 1]) || !isWordChar(from.front());
        const std::size_t end = pos + from.size();
        const bool endOk = end >= text.size() || !isWordChar(text[end]) || !isWordChar(from.back());
        if (startOk && endOk) {
            // Decided before the replace, from the text ahead of the match, which the replace
            // leaves unchanged.
            const bool capitalise = !to.empty() && startsSentence(text, pos);
            text.replace(pos, from.size(), to);
            if (capitalise) {
                text[pos] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos])));
            }
            // Resuming after the inserted text means a replacement that contains `from` is never
            // matched again, so the loop cannot run forever.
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
        // Each pass works on the previous pass's output. The search is case-sensitive, so the text
        // a replacement inserts is matched by a later entry only when its case matches exactly.
        out = replaceWholeWords(std::move(out), w.original, w.replacement);
    }
    return out;
}

} // namespace velmo::core
