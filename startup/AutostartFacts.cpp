/*
 * Reads one autostart desktop entry into the facts the startup list needs: its name, programs,
 * whether it is disabled, whether it runs in the current desktop session and whether it looks like
 * a desktop component. The text is parsed twice, once as a desktop entry for the standard fields
 * and once as a raw key file for the desktop-specific keys; if either parse fails, nothing is
 * returned.
 */
#include "startup/AutostartFacts.h"

#include "desktopentry/DesktopEntries.h"
#include "desktopentry/KeyFile.h"

#include <algorithm>
#include <array>
#include <vector>

namespace velmo::startup {
namespace {

using desktopentry::KeyFileGroup;

// Session plumbing whose entries often carry none of the keys that mark a desktop component.
constexpr std::array<std::string_view, 6> kPlumbingPrefixes{
    "polkit-", "lxpolkit", "at-spi", "pulseaudio", "pipewire", "gnome-keyring-"};

std::vector<std::string_view> splitColons(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Using <= lets the last segment after the final colon be taken; "GNOME::KDE" gives GNOME and
    // KDE, and an empty string gives none.
    while (start <= text.size()) {
        auto colon = text.find(':', start);
        if (colon == std::string_view::npos) {
            colon = text.size();
        }
        if (colon > start) {
            out.push_back(text.substr(start, colon - start));
        }
        start = colon + 1;
    }
    return out;
}

bool namesOneOf(const std::vector<std::string>& listed,
                const std::vector<std::string_view>& desktops) {
    for (const auto& d : desktops) {
        for (const auto& l : listed) {
            if (l == d) {
                return true;
            }
        }
    }
    return false;
}

bool runsIn(const KeyFileGroup& main, std::string_view currentDesktops) {
    const auto desktops = splitColons(currentDesktops);
    // OnlyShowIn wins over NotShowIn when both exist; with neither, the entry runs everywhere.
    if (const auto only = main.list("OnlyShowIn")) {
        return namesOneOf(*only, desktops);
    }
    if (const auto notIn = main.list("NotShowIn")) {
        return !namesOneOf(*notIn, desktops);
    }
    return true;
}

bool isDesktopComponent(const KeyFileGroup& main, std::string_view id) {
    // OnlyShowIn counts by presence alone; AutoRestart must be present and true.
    if (main.has("OnlyShowIn") || main.has("X-GNOME-Autostart-Phase") ||
        main.has("X-KDE-autostart-phase") || main.boolean("X-GNOME-AutoRestart") == true) {
        return true;
    }
    for (const auto prefix : kPlumbingPrefixes) {
        if (id.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<AutostartFacts> autostartFacts(std::string_view id, std::string_view text,
                                             const AutostartSession& session) {
    const auto entry = desktopentry::parseDesktopEntry(text, session.locale);
    const auto file = entry ? desktopentry::parseKeyFile(text) : std::nullopt;
    if (!file) {
        return std::nullopt;
    }
    const auto& main = *file->group("Desktop Entry");
    AutostartFacts facts;
    facts.id = std::string(id);
    facts.name = entry->name;
    facts.program =
        entry->tryExec.empty() ? desktopentry::execProgram(entry->exec) : entry->tryExec;
    // An absent X-GNOME-Autostart-enabled leaves the entry enabled; only an explicit false
    // disables it.
    facts.disabled = entry->hidden || main.boolean("X-GNOME-Autostart-enabled") == false;
    facts.runsInThisDesktop = runsIn(main, session.currentDesktops);
    facts.desktopComponent = isDesktopComponent(main, id);
    // Exec's program, then TryExec, with empties and duplicates dropped, so programs holds zero to
    // two names.
    for (auto program : {desktopentry::execProgram(entry->exec), entry->tryExec}) {
        if (!program.empty() && std::find(facts.programs.begin(), facts.programs.end(), program) ==
                                    facts.programs.end()) {
            facts.programs.push_back(std::move(program));
        }
    }
    return facts;
}

} // namespace velmo::startup
