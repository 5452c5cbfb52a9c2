#pragma once

// The list of the regrouping tests, on disk and in the fakes: "File Indexer" runs its program at
// full speed, so it is listed under "Worth a look"; the leftover "Old Chat" sits below it; and
// sixteen light entries follow. Disabling File Indexer rates it light, which empties the first
// section.
#include "monitor/ProcessSnapshot.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/fake/FakeSources.h"
#include "tests/startup/StartupRig.h"
#include "tests/support/RunningApps.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <string>
#include <vector>

namespace velmo::startup::testing {

struct BusyList {
    static constexpr int kIndexerPid = 4242;
    static constexpr int kLightCount = 16;

    static std::string lightId(int i) {
        char id[16];
        std::snprintf(id, sizeof id, "light%02d", i);
        return id;
    }
    // Every entry's id: File Indexer's, Old Chat's, then the light ones'.
    static std::vector<std::string> ids() {
        std::vector<std::string> out{"fileindexer", "oldchat"};
        for (int i = 1; i <= kLightCount; ++i) {
            out.push_back(lightId(i));
        }
        return out;
    }
    // The entry's file in the user's autostart folder, under its enabled name.
    static std::string entry(const velmo::test::TempDir& root, const std::string& id) {
        return root.file("home/.config/autostart/" + id + ".desktop");
    }
    static void write(const velmo::test::TempDir& root) {
        root.write("home/.config/autostart/fileindexer.desktop",
                   test::desktopEntry("File Indexer", "/bin/true"));
        // Its program is gone: a leftover.
        root.write("home/.config/autostart/oldchat.desktop",
                   test::desktopEntry("Old Chat", root.file("opt/oldchat/run")));
        for (int i = 1; i <= kLightCount; ++i) {
            root.write("home/.config/autostart/" + lightId(i) + ".desktop",
                       test::desktopEntry("Light " + std::to_string(i), "/bin/true"));
        }
    }
    // File Indexer's process, a whole core's worth, as the registry, the process table and the
    // monitor's shares see it.
    static void run(platform::FakeRunningAppRegistry& registry,
                    platform::FakeProcessSource& processes,
                    std::vector<monitor::ProcessSnapshot>& shares) {
        platform::FakeProcessSource::Record record;
        record.stat.pid = kIndexerPid;
        record.stat.residentPages = 60 * 256; // 60 MB
        processes.processes[kIndexerPid] = record;
        registry.apps = {velmo::test::runningApp(kIndexerPid, "fileindexer", "File Indexer")};
        monitor::ProcessSnapshot share;
        share.id = kIndexerPid;
        share.cpuFraction = 1.0;
        share.bundleIdentifier = "fileindexer";
        shares = {share};
    }
};

} // namespace velmo::startup::testing
