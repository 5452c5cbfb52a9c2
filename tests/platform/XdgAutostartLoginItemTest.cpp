#include "platform/linux/XdgAutostartLoginItem.h"
#include "runtime/XdgPaths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using velmo::platform::XdgAutostartLoginItem;

namespace {

TEST(XdgAutostartLoginItem, WritesAndRemovesOnlyItsOwnEntry) {
    velmo::test::TempDir config; // stands in for $XDG_CONFIG_HOME
    const velmo::runtime::XdgPaths paths([&](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "XDG_CONFIG_HOME") {
            return config.path();
        }
        return std::nullopt;
    });
    const std::string folder = paths.autostartFolder();
    ASSERT_EQ(folder, config.file("autostart"));
    config.write("autostart/other.desktop", "[Desktop Entry]\nName=Other\n");
    XdgAutostartLoginItem item(folder, "/usr/bin/velmo");
    EXPECT_FALSE(item.isEnabled());

    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
    const std::string text = velmo::test::readAll(folder + "/com.qv.velmo.desktop");
    EXPECT_NE(text.find("Exec=/usr/bin/velmo\n"), std::string::npos);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/com.qv.velmo.desktop").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(item.setEnabled(false), std::nullopt); // already off
    EXPECT_EQ(velmo::test::readAll(folder + "/other.desktop"), "[Desktop Entry]\nName=Other\n");
}

TEST(XdgAutostartLoginItem, AnEntryTheSessionTurnedOffCountsAsOff) {
    velmo::test::TempDir config;
    const std::string folder = config.file("autostart");
    XdgAutostartLoginItem item(folder, "/usr/bin/velmo");
    config.write("autostart/com.qv.velmo.desktop", "[Desktop Entry]\nExec=velmo\nHidden=true\n");
    EXPECT_FALSE(item.isEnabled());
    config.write("autostart/com.qv.velmo.desktop",
                 "[Desktop Entry]\nExec=velmo\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_FALSE(item.isEnabled());
    config.write("autostart/com.qv.velmo.desktop",
                 "[Desktop Entry]\nExec=velmo\n[Desktop Action x]\nHidden=true\n");
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
}

TEST(XdgAutostartLoginItem, ExecQuotesPathsWithSpecialCharacters) {
    EXPECT_NE(XdgAutostartLoginItem::entryText("/opt/My Apps/velmo")
                  .find("Exec=\"/opt/My Apps/velmo\"\n"),
              std::string::npos);
    EXPECT_NE(
        XdgAutostartLoginItem::entryText("/opt/a$b/velmo").find("Exec=\"/opt/a\\$b/velmo\"\n"),
        std::string::npos);
}

} // namespace
