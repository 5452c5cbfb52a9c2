/*
 * Turns the text of a desktop entry file into a DesktopEntry and takes apart its Exec value.
 * parseDesktopEntry relies on parseKeyFile and the typed readers of KeyFileGroup. It fills only
 * the main group's keys, so id, path, binaries and programName keep their defaults. splitExec
 * reads an Exec string in one pass and then drops field codes word by word; execProgram builds on
 * it, and desktopFileId turns a path below an applications folder into an id.
 */
#include "desktopentry/DesktopEntries.h"

#include "desktopentry/KeyFile.h"

#include <algorithm>

namespace velmo::desktopentry {
namespace {

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Inside double quotes a backslash escapes only these.
bool quotable(char c) {
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

// An argument with its field codes dropped; nullopt when it was nothing but one.
std::optional<std::string> withoutFieldCodes(const std::string& arg) {
    // A two-character word such as "%f" is a lone field code, so the whole argument disappears;
    // "%%" is excluded here so the loop below turns it into "%".
    if (arg.size() == 2 && arg[0] == '%' && arg[1] != '%') {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i < arg.size(); ++i) {
        // A '%' as the last character has no code letter after it and is kept, so "50%" stays
        // "50%".
        if (arg[i] != '%' || i + 1 == arg.size()) {
            out.push_back(arg[i]);
        } else if (arg[++i] == '%') {
            out.push_back('%');
        }
    }
    return out;
}

} // namespace

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string_view locale) {
    const auto file = parseKeyFile(text);
    if (!file || file->count("Desktop Entry") != 1) {
        return std::nullopt; // a group may appear only once
    }
    // group() cannot return null here because the count above was exactly one.
    const auto& main = *file->group("Desktop Entry");
    // A missing Type gives nullopt, which never equals "Application", so such files are rejected
    // too.
    if (main.string("Type") != "Application") {
        return std::nullopt;
    }
    DesktopEntry e;
    // localeString falls back to the plain Name, and a missing key becomes an empty string, as
    // with the other string keys.
    e.name = main.localeString("Name", locale).value_or("");
    e.exec = main.string("Exec").value_or("");
    e.tryExec = main.string("TryExec").value_or("");
    e.icon = main.string("Icon").value_or("");
    e.startupWmClass = main.string("StartupWMClass").value_or("");
    // boolean() gives nullopt for anything but "true" or "false", so a malformed value reads as
    // false.
    e.noDisplay = main.boolean("NoDisplay").value_or(false);
    e.hidden = main.boolean("Hidden").value_or(false);
    return e;
}

std::optional<std::vector<std::string>> splitExec(std::string_view exec) {
    std::vector<std::string> words;
    std::string current;
    // inWord marks that a word has begun even if it is still empty, so `""` yields an empty
    // argument.
    bool quoted = false;
    bool inWord = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            // Inside quotes, a backslash before any other character is kept: `"a\"b"` gives a"b,
            // but `"a\xb"` stays a\xb. Outside quotes, backslashes are always copied as written.
            if (c == '\\' && i + 1 < exec.size() && quotable(exec[i + 1])) {
                current.push_back(exec[++i]);
            } else if (c == '"') {
                quoted = false;
            } else {
                current.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
            inWord = true;
        } else if (isSeparator(c)) {
            if (inWord) {
                words.push_back(std::move(current));
                current.clear();
                inWord = false;
            }
        } else {
            current.push_back(c);
            inWord = true;
        }
    }
    // A quote left open fails the whole split, and execProgram then yields an empty program.
    if (quoted) {
        return std::nullopt;
    }
    if (inWord) {
        words.push_back(std::move(current));
    }
    std::vector<std::string> out;
    for (const auto& w : words) {
        // Field codes are removed after quoting is undone, so a quoted "%f" is dropped as well.
        if (auto arg = withoutFieldCodes(w)) {
            out.push_back(std::move(*arg));
        }
    }
    return out;
}

std::string execProgram(std::string_view exec) {
    const auto words = splitExec(exec).value_or(std::vector<std::string>());
    std::size_t i = 0;
    // Example: "/usr/bin/env LANG=C -u FOO app %U" splits into [/usr/bin/env, LANG=C, -u, FOO,
    // app]. LANG=C moves i to 2, -u skips to 4, and "app" is returned.
    if (i < words.size() && baseName(words[i]) == "env") {
        ++i;
        while (i < words.size() && (words[i].find('=') != std::string::npos ||
                                    (!words[i].empty() && words[i].front() == '-'))) {
            // These options take the next word as their value.
            const bool takesValue = words[i] == "-u" || words[i] == "--unset" || words[i] == "-C" ||
                                    words[i] == "--chdir";
            // A value-taking option as the last word pushes i past the end, so the result is
            // empty.
            i += takesValue ? 2 : 1;
        }
    }
    return i < words.size() ? words[i] : std::string();
}

std::optional<std::string> desktopFileId(std::string_view relativePath) {
    constexpr std::string_view suffix = ".desktop";
    // A bare ".desktop" has the same size as the suffix and is rejected, so an id is never empty.
    if (relativePath.size() <= suffix.size() ||
        relativePath.substr(relativePath.size() - suffix.size()) != suffix) {
        return std::nullopt;
    }
    std::string id(relativePath.substr(0, relativePath.size() - suffix.size()));
    // "a/b/c.desktop" becomes "a-b-c".
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

} // namespace velmo::desktopentry
