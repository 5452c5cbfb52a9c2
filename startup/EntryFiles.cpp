/*
 * Reads what the startup code needs from launchd property lists, systemd unit files and
 * application bundles, plus file-name helpers. Property lists go through the runtime plist parser
 * capped at kMaxEntryBytes and are queried by key with kind checks. Unit files are first flattened
 * by joinUnitLines so the desktop-entry key-file parser accepts them, and ExecStart's program is
 * taken with the desktop-entry Exec parser. The parsers give nullopt when the input is not their
 * format, and missing keys leave fields unset.
 */
#include "startup/EntryFiles.h"

#include "desktopentry/DesktopEntries.h"
#include "desktopentry/KeyFile.h"
#include "runtime/Files.h"
#include "runtime/Plist.h"
#include "runtime/Text.h"

#include <sys/stat.h>

namespace velmo::startup {
namespace {

using runtime::PlistKind;
using runtime::PlistNode;

std::optional<std::string> stringAt(const PlistNode& dict, std::string_view key) {
    const auto* node = dict.find(key);
    // A key holding another kind, such as an integer, counts as absent.
    return node && node->kind == PlistKind::string ? std::optional(node->string) : std::nullopt;
}

// Continuation lines joined with one space and ";" comments dropped, so the key-file reader takes
// the unit.
std::string joinUnitLines(std::string_view text) {
    std::string out;
    std::string pending;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            nl = text.size();
        }
        const auto line = runtime::trim(text.substr(start, nl - start));
        start = nl + 1;
        // A comment line is dropped only between logical lines; inside a continuation it is kept
        // as text.
        if (pending.empty() && (line.starts_with(';') || line.starts_with('#'))) {
            continue;
        }
        // For example, "ExecStart=/bin/a \" followed by "  -x" becomes "ExecStart=/bin/a -x".
        if (line.ends_with('\\')) {
            pending += runtime::trim(line.substr(0, line.size() - 1));
            pending += ' ';
            continue;
        }
        out += pending;
        out += line;
        out += '\n';
        pending.clear();
    }
    // When a file ends inside a continuation, the pending text is kept without a closing newline.
    out += pending;
    return out;
}

// systemd's prefixes before an ExecStart program ("-", "@", ":", "+", "!", "!!").
std::string_view withoutExecPrefixes(std::string_view value) {
    // Strips any run of these characters, in any order.
    while (!value.empty() && std::string_view("-@:+!").find(value.front()) != std::string::npos) {
        value.remove_prefix(1);
    }
    return value;
}

} // namespace

std::string_view fileNameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view withoutLastExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    // A leading dot is not an extension: ".hidden" stays whole, while "a.b.plist" gives "a.b".
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string_view lastExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    // The same rule as withoutLastExtension: "a.b.plist" gives "plist", while ".hidden" and "name"
    // give an empty view.
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}

std::optional<LaunchdPlist> parseLaunchdPlist(std::string_view bytes, std::string_view fileName) {
    const auto root = runtime::parsePlistTree(bytes, kMaxEntryBytes);
    if (!root || root->kind != PlistKind::dictionary) {
        return std::nullopt;
    }
    LaunchdPlist out;
    // Without a string Label, the label comes from the file name, so "com.x.agent.plist" gives
    // "com.x.agent".
    out.label = stringAt(*root, "Label").value_or(std::string(withoutLastExtension(fileName)));
    out.program = stringAt(*root, "Program");
    // Program wins; otherwise the first element of ProgramArguments is used, but only when the
    // array is non-empty and every element is a string.
    if (!out.program) {
        const auto* args = root->find("ProgramArguments");
        if (args && args->kind == PlistKind::array && !args->items.empty()) {
            bool allStrings = true;
            for (const auto& a : args->items) {
                allStrings = allStrings && a.kind == PlistKind::string;
            }
            if (allStrings) {
                out.program = args->items.front().string;
            }
        }
    }
    const auto* runAtLoad = root->find("RunAtLoad");
    // Only a true boolean counts; the string "true" leaves runAtLoad false.
    out.runAtLoad = runAtLoad && runAtLoad->kind == PlistKind::boolean && runAtLoad->boolean;
    return out;
}

std::optional<UnitFacts> parseUnitFile(std::string_view text) {
    const auto file = desktopentry::parseKeyFile(joinUnitLines(text));
    if (!file) {
        return std::nullopt;
    }
    UnitFacts out;
    if (const auto* unit = file->group("Unit")) {
        if (const auto d = unit->string("Description"); d && !d->empty()) {
            out.description = *d;
        }
    }
    if (const auto* service = file->group("Service")) {
        for (const auto& e : service->entries) {
            // Only the first unlocalized, non-empty ExecStart is looked at; the break below
            // ignores later ones even when this one gives no program.
            if (e.key != "ExecStart" || !e.locale.empty() || e.value.empty()) {
                continue;
            }
            const auto command = withoutExecPrefixes(e.value);
            // Specifiers ("%h") would need the unit's context: such a program stays unknown.
            if (command.substr(0, command.find_first_of(" \t")).find('%') ==
                std::string_view::npos) {
                if (auto program = desktopentry::execProgram(command); !program.empty()) {
                    out.program = std::move(program);
                }
            }
            break;
        }
    }
    return out;
}

std::optional<AppBundle> openAppBundle(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a bundle directory is accepted; anything that is not a
    // directory is refused.
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    AppBundle bundle;
    // A missing or unparsable Info.plist still gives a bundle, with every field unset.
    const auto bytes = runtime::readFile(path + "/Contents/Info.plist", kMaxEntryBytes);
    const auto root = bytes ? runtime::parsePlistTree(*bytes, kMaxEntryBytes) : std::nullopt;
    if (root && root->kind == PlistKind::dictionary) {
        bundle.identifier = stringAt(*root, "CFBundleIdentifier");
        bundle.displayName = stringAt(*root, "CFBundleDisplayName");
        bundle.name = stringAt(*root, "CFBundleName");
    }
    return bundle;
}

} // namespace velmo::startup
