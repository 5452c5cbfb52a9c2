#include "platform/linux/XdgAutostartLoginItem.h"
#include "desktopentry/DesktopEntries.h"
#include "runtime/XdgPaths.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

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
                 "[Desktop Entry]\nExec=/usr/bin/velmo\n[Desktop Action x]\nHidden=true\n");
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
}

// Only an entry that starts this program is this program's login item: one left by a copy that
// moved (a build tree, another install path) starts that copy, or nothing once it is gone.
TEST(XdgAutostartLoginItem, OnOnlyWhileTheEntryRunsThisProgram) {
    velmo::test::TempDir config;
    // A real program, and the same file through a linked folder, as /bin is /usr/bin.
    const std::string program = config.write("usr/bin/velmo", "#!/bin/sh\n");
    std::filesystem::create_directory_symlink("usr/bin", config.file("bin"));
    const std::string folder = config.file("autostart");
    XdgAutostartLoginItem item(folder, program);
    struct Case {
        std::string exec;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {program, true},
        {"\"" + program + "\"", true},
        {program + " --quiet", true},
        {"env QT_SCALE_FACTOR=2 " + program, true},
        {config.file("bin/velmo"), true},
        {"/home/ann/src/velmo/build/app/velmo", false},
        {config.file("usr/local/bin/velmo"), false},
        {"velmo", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        config.write("autostart/com.qv.velmo.desktop",
                     "[Desktop Entry]\nType=Application\nName=Velmo\nExec=" + c.exec + "\n");
        EXPECT_EQ(item.isEnabled(), c.enabled);
    }
    config.write("autostart/com.qv.velmo.desktop", "[Desktop Entry]\nName=Velmo\n");
    EXPECT_FALSE(item.isEnabled()) << "no Exec at all";

    // Writing the entry makes it this program's, whatever ran before.
    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_NE(velmo::test::readAll(item.entryPath()).find("\nExec=" + program + "\n"),
              std::string::npos);
}

// Exec is quoted as a command line first and then escaped as a string value, so a character
// escaped inside the quotes carries two backslashes in the file.
TEST(XdgAutostartLoginItem, ExecIsQuotedThenEscapedAsAStringValue) {
    struct Case {
        std::string executable;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"/usr/bin/velmo", "/usr/bin/velmo"},
        {"/opt/My Apps/velmo", R"("/opt/My Apps/velmo")"},
        {"/opt/a$b/velmo", R"("/opt/a\\$b/velmo")"},
        {R"(/opt/a\b/velmo)", R"("/opt/a\\\\b/velmo")"},
        {R"(/opt/a"b/velmo)", R"("/opt/a\\"b/velmo")"},
        {"/opt/a`b/velmo", R"("/opt/a\\`b/velmo")"},
        {"/opt/it's/velmo", R"("/opt/it's/velmo")"},
        {"/opt/100%/velmo", "/opt/100%%/velmo"},
        {"/opt/100% sure/velmo", R"("/opt/100%% sure/velmo")"},
        {"/opt/a\nb/velmo", R"("/opt/a\nb/velmo")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(XdgAutostartLoginItem::execValue(c.executable), c.written);
        const std::string text = XdgAutostartLoginItem::entryText(c.executable);
        EXPECT_NE(text.find("\nExec=" + c.written + "\n"), std::string::npos);
        // Our own reader of desktop entries undoes both levels and finds the program again
        // (it leaves field codes alone, so paths with a percent sign are not read back).
        if (c.executable.find('%') == std::string::npos) {
            const auto entry = velmo::desktopentry::parseDesktopEntry(text);
            ASSERT_TRUE(entry.has_value());
            EXPECT_EQ(velmo::desktopentry::execProgram(entry->exec), c.executable);
        }
    }
}

} // namespace
