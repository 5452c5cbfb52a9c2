/*
 * Checks that the launch-at-login manager compares the stored wish with the system's login item
 * and writes only when the two disagree, logging one line for each write it makes. A write that
 * fails is logged, and the stored setting keeps its value. The second test runs the same sync over
 * a real autostart folder in a temporary directory. There, an entry that starts a different
 * executable path counts as off.
 */
#include "shell/LaunchAtLoginManager.h"
#include "core/AppSettings.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "runtime/ManualScheduler.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using velmo::test::LogCapture;

// Setting and system both start true, so the first sync makes no call and logs nothing. Flipping
// item.enabled to false makes the next sync call the fake once, with true.
TEST(LaunchAtLogin, SyncAppliesTheSettingOnlyWhenTheSystemDiffers) {
    LogCapture log;
    velmo::runtime::ManualScheduler sched;
    velmo::runtime::MemoryDefaults defaults;
    velmo::core::AppSettings settings{defaults, sched};
    velmo::platform::FakeLoginItem item;
    velmo::shell::LaunchAtLoginManager manager{item, settings};

    settings.launchAtLogin.set(true);
    item.enabled = true;
    manager.sync();
    EXPECT_TRUE(item.calls.empty());
    EXPECT_TRUE(log.lines.empty());

    item.enabled = false;
    manager.sync();
    EXPECT_EQ(item.calls, (std::vector<bool>{true}));
    EXPECT_EQ(log.lines.at(0), "syncing login item: setting=true system=false");

    // failWith makes the fake's next write fail. apply(false) reports the message through the log,
    // but settings.launchAtLogin still reads true.
    item.failWith = "read-only folder";
    manager.apply(false);
    EXPECT_EQ(log.lines.back(), "login item update failed: read-only folder");
    EXPECT_TRUE(settings.launchAtLogin.get()); // the wish stays
}

// Velmo moved (another install path): the entry its earlier copy wrote starts that copy, so the
// start-up sync writes this program's own in its place.
TEST(LaunchAtLogin, SyncRewritesAnEntryThatRunsAnotherProgram) {
    LogCapture log;
    velmo::test::TempDir config;
    velmo::runtime::ManualScheduler sched;
    velmo::runtime::MemoryDefaults defaults;
    velmo::core::AppSettings settings{defaults, sched};
    velmo::platform::XdgAutostartLoginItem item(config.file("autostart"), "/usr/bin/velmo");
    velmo::shell::LaunchAtLoginManager manager{item, settings};
    // The entry is written before any sync and names /usr/local/bin/velmo, while the item was
    // built for /usr/bin/velmo. So isEnabled reports false even though a file is present.
    const std::string entry =
        config.write("autostart/com.qv.velmo.desktop",
                     velmo::platform::XdgAutostartLoginItem::entryText("/usr/local/bin/velmo"));

    // Off: nothing of ours starts at login, and the sync leaves the file alone.
    manager.sync();
    EXPECT_NE(velmo::test::readAll(entry).find("Exec=/usr/local/bin/velmo\n"), std::string::npos);
    EXPECT_TRUE(log.lines.empty());

    settings.launchAtLogin.set(true);
    manager.sync();
    EXPECT_EQ(log.lines.at(0), "syncing login item: setting=true system=false");
    EXPECT_NE(velmo::test::readAll(entry).find("Exec=/usr/bin/velmo\n"), std::string::npos);
    EXPECT_TRUE(item.isEnabled());
    // This sync finds setting and system both true, so log.lines stays at the single line from the
    // rewrite.
    manager.sync();
    EXPECT_EQ(log.lines.size(), 1u) << "in line now: nothing more to do";
}

} // namespace
