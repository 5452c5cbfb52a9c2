#include "shell/LaunchAtLoginManager.h"
#include "core/AppSettings.h"
#include "platform/fake/FakeLoginItem.h"
#include "runtime/ManualScheduler.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using velmo::test::LogCapture;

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

    item.failWith = "read-only folder";
    manager.apply(false);
    EXPECT_EQ(log.lines.back(), "login item update failed: read-only folder");
    EXPECT_TRUE(settings.launchAtLogin.get()); // the wish stays
}

} // namespace
