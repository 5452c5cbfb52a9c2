#include "platform/linux/XdgAutostartLoginItem.h"

#include "runtime/Files.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <sstream>
#include <unistd.h>

namespace velmo::platform {

namespace {

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return {};
    }
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Desktop entries quote arguments that hold spaces or the characters Exec reserves.
std::string quoteExec(const std::string& path) {
    if (path.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos) {
        return path;
    }
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::string autostartFolder, std::string executable)
    : folder_(std::move(autostartFolder)), executable_(std::move(executable)) {}

std::string XdgAutostartLoginItem::entryText(const std::string& executable) {
    return fmt::format("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Velmo\n"
                       "Exec={}\n"
                       "Icon=com.qv.velmo\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n",
                       quoteExec(executable));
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
        line = trim(line);
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) {
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const auto key = trim(line.substr(0, eq));
        const auto value = trim(line.substr(eq + 1));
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
