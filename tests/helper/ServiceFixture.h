#pragma once

#include "helper/ServiceConfig.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>

namespace velmo::helper::test {

// Temporary folders and files standing in for the allowed startup folders, drop_caches and the
// tools, so nothing of the host is ever touched.
struct ServiceFolders {
    velmo::test::TempDir dir;
    std::string autostart = dir.file("autostart");
    std::string units = dir.file("system");
    std::string dropCaches = dir.file("drop_caches");
    std::string otherUnits = dir.file("usr-lib-systemd");
    std::string initScripts = dir.file("init.d");
    std::string state = dir.file("state");

    ServiceFolders() {
        std::filesystem::create_directories(autostart);
        std::filesystem::create_directories(units);
        std::filesystem::create_directories(otherUnits);
        std::filesystem::create_directories(initScripts);
        std::filesystem::create_directories(state);
        std::filesystem::permissions(state, std::filesystem::perms::owner_all);
        dir.write("drop_caches", "");
    }

    ServiceConfig config() const {
        ServiceConfig c;
        c.startupFolders = {{autostart, ".desktop", false}, {units, ".service", true}};
        c.dropCachesPath = dropCaches;
        c.tools = {"/fake/sync", "/fake/systemctl", dir.file("tools/resolvectl"),
                   dir.file("tools/nscd")};
        c.resolvedRuntime = dir.file("run/resolve");
        c.nscdRuntime = dir.file("run/nscd.socket");
        c.otherUnitFolders = {otherUnits, dir.file("no-such-unit-folder")};
        c.initScriptFolder = initScripts;
        c.stateFolder = state;
        return c;
    }
};

// What the text of a record says of its unit (whether it ran, and the mark of a change under
// way), without the lines naming the file it was written for and the uid it serves.
inline std::string stateLinesOf(const std::string& record) {
    for (const char* later : {"\nfile ", "\nuid "}) {
        if (const auto at = record.find(later); at != std::string::npos) {
            return record.substr(0, at + 1);
        }
    }
    return record;
}

} // namespace velmo::helper::test
