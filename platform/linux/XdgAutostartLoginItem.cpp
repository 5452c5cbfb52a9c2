#include "platform/linux/XdgAutostartLoginItem.h"

#include "desktopentry/DesktopEntries.h"
#include "desktopentry/KeyFile.h"
#include "runtime/Files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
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

// The program as named, or the same file by another path (/bin and /usr/bin are often one
// folder). A bare name would be looked up in a PATH the session may not share: not taken.
bool runsExecutable(const std::string& program, const std::string& executable) {
    if (program.empty() || program.front() != '/') {
        return false;
    }
    std::error_code ec;
    return program == executable || std::filesystem::equivalent(program, executable, ec);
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
    std::optional<desktopentry::KeyFile> file;
    if (text) {
        file = desktopentry::parseKeyFile(*text);
    }
    const auto* entry = file ? file->group("Desktop Entry") : nullptr;
    if (entry == nullptr || entry->boolean("Hidden") == true ||
        entry->boolean("X-GNOME-Autostart-enabled") == false) {
        return false;
    }
    // An entry that another copy wrote (a build tree, an earlier install path) starts that copy,
    // or nothing once it is gone: it is not this program's login item.
    const auto exec = entry->string("Exec");
    return exec && runsExecutable(desktopentry::execProgram(*exec), executable_);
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
