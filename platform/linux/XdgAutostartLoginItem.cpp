#include "platform/linux/XdgAutostartLoginItem.h"

#include "runtime/Files.h"
#include "runtime/Text.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <sstream>
#include <unistd.h>

namespace velmo::platform {

namespace {

// Arguments holding a space or a character Exec reserves are quoted; inside the quotes these
// four still need a backslash.
constexpr std::string_view kExecReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

std::string quoteArgument(std::string_view argument) {
    if (argument.find_first_of(kExecReserved) == std::string_view::npos) {
        return std::string(argument);
    }
    std::string out = "\"";
    for (char c : argument) {
        if (kEscapedInQuotes.find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Exec is also a string value, read with the escapes \\ \n \t \r undone before the
// command line is split, so every backslash of the quoting is doubled here. A literal percent
// sign would otherwise start a field code.
std::string escapeValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '%':
            out += "%%";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::string autostartFolder, std::string executable)
    : folder_(std::move(autostartFolder)), executable_(std::move(executable)) {}

std::string XdgAutostartLoginItem::execValue(std::string_view executable) {
    return escapeValue(quoteArgument(executable));
}

std::string XdgAutostartLoginItem::entryText(const std::string& executable) {
    return fmt::format("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Velmo\n"
                       "Exec={}\n"
                       "Icon=com.qv.velmo\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n",
                       execValue(executable));
}

bool XdgAutostartLoginItem::isEnabled() const {
    const auto text = runtime::readFile(entryPath(), 64 << 10);
    if (!text) {
        return false;
    }
    std::istringstream lines(*text);
    std::string line;
    bool inEntry = false;
    while (std::getline(lines, line)) {
        const std::string_view trimmed = runtime::trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            inEntry = trimmed == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) {
            continue;
        }
        const auto eq = trimmed.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        const auto key = runtime::trim(trimmed.substr(0, eq));
        const auto value = runtime::trim(trimmed.substr(eq + 1));
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> XdgAutostartLoginItem::setEnabled(bool enabled) {
    if (enabled) {
        if (auto error = runtime::makeDirectories(folder_, 0700)) {
            return error;
        }
        return runtime::writeFileAtomically(entryPath(), entryText(executable_), 0600);
    }
    if (::unlink(entryPath().c_str()) != 0 && errno != ENOENT) {
        return fmt::format("cannot remove {}: {}", entryPath(), std::strerror(errno));
    }
    return std::nullopt;
}

} // namespace velmo::platform
