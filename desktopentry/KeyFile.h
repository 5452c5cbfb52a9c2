#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::desktopentry {

// freedesktop's key files (desktop entries; systemd units share the syntax): groups in
// brackets, then "Key=Value" or "Key[locale]=Value" lines; "#" starts a comment line.
// Values are kept as written and read through one of the typed readers below.
struct KeyFileEntry {
    std::string key;
    std::string locale; // empty when the key carries none
    std::string value;  // raw: escapes still in place

    bool operator==(const KeyFileEntry&) const = default;
};

struct KeyFileGroup {
    std::string name;
    std::vector<KeyFileEntry> entries; // in file order

    bool operator==(const KeyFileGroup&) const = default;

    bool has(std::string_view key) const;
    // The raw value of the key without a locale; a key given twice reads as its last value.
    const std::string* raw(std::string_view key) const;
    // A string with \s \n \t \r \\ undone; other escapes stay as written.
    std::optional<std::string> string(std::string_view key) const;
    // The value for `locale` (an LC_MESSAGES value, "lang_COUNTRY.ENCODING@MODIFIER"):
    // lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang, then the key without a locale.
    std::optional<std::string> localeString(std::string_view key, std::string_view locale) const;
    // "true" or "false"; anything else is nothing.
    std::optional<bool> boolean(std::string_view key) const;
    // Values split at ";" ("\;" is a literal ";"), a trailing ";" ending the list.
    std::optional<std::vector<std::string>> list(std::string_view key) const;
};

struct KeyFile {
    std::vector<KeyFileGroup> groups; // in file order; a group may appear twice

    bool operator==(const KeyFile&) const = default;

    // The first group of that name.
    const KeyFileGroup* group(std::string_view name) const;
    std::size_t count(std::string_view name) const;
};

// nullopt when the text is not UTF-8, a line is neither a comment, a group nor an entry, or an
// entry stands before the first group.
std::optional<KeyFile> parseKeyFile(std::string_view text);

// Undoes the string escapes of a raw value.
std::string unescapeString(std::string_view raw);
// The locales to try for an LC_MESSAGES value, most specific first; none for "C" or "POSIX".
std::vector<std::string> localeCandidates(std::string_view messagesLocale);
// The messages locale of an environment: LC_ALL, else LC_MESSAGES, else LANG.
std::string messagesLocale(const std::function<std::optional<std::string>(const char*)>& env);

} // namespace velmo::desktopentry
