// Autostart entries are files any program of the user's can drop into ~/.config/autostart.
#include "desktopentry/DesktopEntries.h"
#include "desktopentry/KeyFile.h"
#include "startup/AutostartFacts.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto file = velmo::desktopentry::parseKeyFile(text)) {
        for (const auto& group : file->groups) {
            for (const auto& entry : group.entries) {
                group.list(entry.key);
                group.localeString(entry.key, "sr_RS.UTF-8@latin");
                velmo::desktopentry::splitExec(velmo::desktopentry::unescapeString(entry.value));
            }
        }
    }
    velmo::startup::autostartFacts("fuzz", text, {"GNOME:KDE", "de_DE.UTF-8"});
    return 0;
}
