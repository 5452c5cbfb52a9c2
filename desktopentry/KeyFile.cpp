/*
 * Parses freedesktop key-file text line by line into groups of raw entries and reads typed values
 * back out of them. parseKeyFile rejects the whole text on invalid UTF-8, on a bad group header or
 * entry, or on an entry before any group. Escapes stay in the stored values and are undone only
 * when a reader returns them. raw() is the shared lookup for unlocalized keys. localeString tries
 * the names from localeCandidates before falling back to string(), and messagesLocale supplies
 * that locale from an environment callback.
 */
#include "desktopentry/KeyFile.h"

#include "protocol/Utf8.h"
#include "runtime/Text.h"

namespace velmo::desktopentry {
namespace {

using runtime::trim;

bool validGroupName(std::string_view name) {
    for (const char c : name) {
        // Group names may hold any byte except brackets and ASCII control characters, so UTF-8
        // names pass. Keys below are limited further to printable ASCII without '=', space or tab.
        if (c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return !name.empty();
}

bool validKey(std::string_view key) {
    for (const char c : key) {
        if (c == '[' || c == ']' || c == '=' || c == ' ' || c == '\t' ||
            static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            return false;
        }
    }
    return !key.empty();
}

// "Key" or "Key[locale]" before the "=".
std::optional<KeyFileEntry> parseEntry(std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    auto key = trim(line.substr(0, eq));
    std::string_view locale;
    if (const auto open = key.find('['); open != std::string_view::npos) {
        // Example: "Name[de]" has open 4 and size 8; 6 < 8 passes and the locale is "de". "Name[]"
        // gives 6 >= 6 and is rejected as an empty locale.
        if (key.back() != ']' || open + 2 >= key.size()) {
            return std::nullopt;
        }
        locale = key.substr(open + 1, key.size() - open - 2);
        key = key.substr(0, open);
        // The locale is checked with the key rules, so brackets, spaces and '=' are barred there
        // too, while '@' and '_' are allowed.
        if (!validKey(locale)) {
            return std::nullopt;
        }
    }
    if (!validKey(key)) {
        return std::nullopt;
    }
    return KeyFileEntry{std::string(key), std::string(locale),
                        std::string(trim(line.substr(eq + 1)))};
}

// Maps the letter after a backslash to the character it stands for. '\0' marks an unknown escape,
// which callers copy with its backslash kept.
char escaped(char c) {
    switch (c) {
    case 's':
        return ' ';
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'r':
        return '\r';
    case '\\':
        return '\\';
    default:
        return '\0';
    }
}

} // namespace

std::optional<KeyFile> parseKeyFile(std::string_view text) {
    if (!protocol::isValidUtf8(text)) {
        return std::nullopt;
    }
    KeyFile file;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            nl = text.size();
        }
        const auto line = trim(text.substr(start, nl - start));
        // On a last line without a newline, start moves past text.size() and the loop ends after
        // parsing that line.
        start = nl + 1;
        // Only a '#' at the start of a trimmed line makes a comment; a '#' later on belongs to the
        // value.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // "[" alone fails the size check, and "[]" fails because validGroupName rejects an
            // empty name.
            if (line.size() < 2 || line.back() != ']' ||
                !validGroupName(line.substr(1, line.size() - 2))) {
                return std::nullopt;
            }
            file.groups.push_back(KeyFileGroup{std::string(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        auto entry = parseEntry(line);
        // An entry before any group fails the whole parse rather than being dropped.
        if (!entry || file.groups.empty()) {
            return std::nullopt;
        }
        file.groups.back().entries.push_back(std::move(*entry));
    }
    return file;
}

const KeyFileGroup* KeyFile::group(std::string_view name) const {
    for (const auto& g : groups) {
        if (g.name == name) {
            return &g;
        }
    }
    return nullptr;
}

std::size_t KeyFile::count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& g : groups) {
        n += g.name == name ? 1 : 0;
    }
    return n;
}

bool KeyFileGroup::has(std::string_view key) const {
    return raw(key) != nullptr;
}

const std::string* KeyFileGroup::raw(std::string_view key) const {
    const std::string* out = nullptr;
    for (const auto& e : entries) {
        // Localized entries such as Name[de] never match here, so raw() and every reader built on
        // it see only the plain key.
        if (e.key == key && e.locale.empty()) {
            out = &e.value;
        }
    }
    return out;
}

std::optional<std::string> KeyFileGroup::string(std::string_view key) const {
    const auto* v = raw(key);
    return v ? std::optional(unescapeString(*v)) : std::nullopt;
}

std::optional<std::string> KeyFileGroup::localeString(std::string_view key,
                                                      std::string_view locale) const {
    // An empty or "C" locale yields no candidates and goes straight to string(key). For each
    // candidate, the last matching entry wins, as in raw().
    for (const auto& candidate : localeCandidates(locale)) {
        const std::string* found = nullptr;
        for (const auto& e : entries) {
            if (e.key == key && e.locale == candidate) {
                found = &e.value;
            }
        }
        if (found) {
            return unescapeString(*found);
        }
    }
    return string(key);
}

std::optional<bool> KeyFileGroup::boolean(std::string_view key) const {
    const auto* v = raw(key);
    // The match is exact and case-sensitive, so "True" or "1" reads as nullopt.
    if (v && (*v == "true" || *v == "false")) {
        return *v == "true";
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> KeyFileGroup::list(std::string_view key) const {
    const auto* v = raw(key);
    if (!v) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    std::string current;
    // pending records characters since the last ';'. So "a;b;" and "a;b" both give [a, b], "a;;b"
    // gives [a, "", b], ";" gives [""], and "" gives an empty list.
    bool pending = false;
    for (std::size_t i = 0; i < v->size(); ++i) {
        const char c = (*v)[i];
        if (c == ';') {
            out.push_back(std::move(current));
            current.clear();
            pending = false;
            continue;
        }
        pending = true;
        // "\;" is tested first because escaped(';') is '\0'; any other unknown escape keeps its
        // backslash.
        if (c == '\\' && i + 1 < v->size() && (*v)[i + 1] == ';') {
            current.push_back(';');
            ++i;
        } else if (c == '\\' && i + 1 < v->size() && escaped((*v)[i + 1]) != '\0') {
            current.push_back(escaped((*v)[++i]));
        } else {
            current.push_back(c);
        }
    }
    if (pending) {
        out.push_back(std::move(current));
    }
    return out;
}

std::string unescapeString(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A trailing lone backslash and unknown escapes such as "\x" are copied as written.
        if (raw[i] == '\\' && i + 1 < raw.size() && escaped(raw[i + 1]) != '\0') {
            out.push_back(escaped(raw[++i]));
        } else {
            out.push_back(raw[i]);
        }
    }
    return out;
}

std::vector<std::string> localeCandidates(std::string_view messagesLocale) {
    // Example: "sr_RS.UTF-8@latin" has the modifier "@latin", rest "sr_RS" and lang "sr", giving
    // [sr_RS@latin, sr_RS, sr@latin, sr]. "de.UTF-8" gives only [de].
    const auto at = messagesLocale.find('@');
    const auto modifier =
        at == std::string_view::npos ? std::string_view() : messagesLocale.substr(at);
    auto rest = messagesLocale.substr(0, at);
    rest = rest.substr(0, rest.find('.'));
    const auto underscore = rest.find('_');
    const auto lang = rest.substr(0, underscore);
    // "C.UTF-8" is reduced to "C" once the encoding is cut off, so it yields no candidates either.
    if (lang.empty() || rest == "C" || rest == "POSIX") {
        return {};
    }
    std::vector<std::string> out;
    if (underscore != std::string_view::npos) {
        if (!modifier.empty()) {
            out.push_back(std::string(rest) + std::string(modifier));
        }
        out.emplace_back(rest);
    }
    if (!modifier.empty()) {
        out.push_back(std::string(lang) + std::string(modifier));
    }
    out.emplace_back(lang);
    return out;
}

std::string messagesLocale(const std::function<std::optional<std::string>(const char*)>& env) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // An empty variable is skipped like an unset one, so LC_ALL="" falls through to
        // LC_MESSAGES.
        if (auto v = env(name); v && !v->empty()) {
            return *v;
        }
    }
    return {};
}

} // namespace velmo::desktopentry
