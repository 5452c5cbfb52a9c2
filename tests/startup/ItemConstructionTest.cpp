/*
 * Tests how scanned startup entries become items: which app bundle or installed application owns
 * an entry's program, when an entry counts as a leftover or as new since the last visit, and the
 * pure naming, installer and ordering rules. The bundle tests write real Info.plist and launchd
 * lists under a temporary root, fill the rig's fake registry, process table and installed-app
 * index, call rig.scan() and read items back by id. Each scan reads the disk and the fakes as they
 * are at that call, so fixtures must be in place before the scan meant to see them.
 */
#include "startup/ItemBuilder.h"
#include "tests/startup/StartupRig.h"
#include "tests/support/RunningApps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmo::startup::test {
namespace {

namespace fs = std::filesystem;
using velmo::test::TempDir;
using Footprint = StartupItem::Footprint;

// Missing parent folders are created first, since bundle and agent paths lie several levels below
// the temporary root; the stream replaces any existing file and writes the bytes unchanged in
// binary mode.
void write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Only pid and resident pages are set. The first test expects 25,600 pages to read as 100 MB,
// which is 4096-byte pages (25,600 × 4096 / 2^20 = 100).
platform::FakeProcessSource::Record alive(int pid, std::uint64_t pages) {
    platform::FakeProcessSource::Record r;
    r.stat.pid = pid;
    r.stat.residentPages = pages;
    return r;
}

// Bundles and lists below a temporary root, in the launchd layout.
class BundleConstruction : public ::testing::Test {
protected:
    // The folders are created up front so every folder the scan lists exists, even one a test
    // leaves empty.
    BundleConstruction() : rig(StartupSources::forLaunchd(root.file("home"), root.path())) {
        for (const auto& f : rig.sources.folders) {
            fs::create_directories(f.path);
        }
    }
    // A minimal bundle is just Contents/Info.plist with identifier and name; the bundle folder
    // returned is what an item's appURL is compared with.
    std::string app(const std::string& relative, const std::string& identifier,
                    const std::string& name) {
        write(root.file(relative) + "/Contents/Info.plist", infoPlist(identifier, name));
        return root.file(relative);
    }
    // Every agent goes into folders[1] of the launchd sources, named after its label; atLoad is
    // passed to launchdPlist unchanged.
    void agent(const std::string& label, const std::string& program, bool atLoad = false) {
        write(rig.sources.folders[1].path + "/" + label + ".plist",
              launchdPlist(label, program, atLoad));
    }

    // root must stay declared before rig: members are built in declaration order, and rig's
    // constructor already uses root's paths.
    TempDir root;
    StartupRig rig;
};

TEST_F(BundleConstruction, TheNearestEnclosingAppOwnsTheProgram) {
    const auto foo = app("Applications/Foo.app", "com.foo.app", "Foo");
    // Helper.app lies inside Foo.app, so its program is below both bundles; the expectations show
    // the innermost bundle owns it.
    const auto helper = app("Applications/Foo.app/Contents/Library/LoginItems/Helper.app",
                            "com.foo.helper", "Foo Helper");
    agent("com.foo.agent", foo + "/Contents/MacOS/agent");
    agent("com.foo.login", helper + "/Contents/MacOS/Helper");
    // Pid 41 runs under the app's identifier with 25,600 pages, pid 42 under the agent's label
    // with 100; the agent item takes the app's 100 MB, not the label's figure.
    rig.registry.apps = {velmo::test::runningApp(41, "com.foo.app", "Foo"),
                         velmo::test::runningApp(42, "com.foo.agent", "Agent")};
    rig.processes.processes = {{41, alive(41, 25'600)}, {42, alive(42, 100)}};
    rig.scan();

    const auto& agentItem = *rig.item("com.foo.agent");
    EXPECT_EQ(agentItem.appURL, foo);
    EXPECT_EQ(agentItem.bundleID, "com.foo.app");
    EXPECT_EQ(agentItem.displayName, "Foo");
    EXPECT_EQ(agentItem.installerName, "Foo");
    // Statistics and the running identifier are the app's first, the label's second.
    EXPECT_EQ(agentItem.memoryMB, 100.0);
    EXPECT_EQ(agentItem.runningAppBundleID, "com.foo.app");
    EXPECT_EQ(rig.item("com.foo.login")->appURL, helper);
    EXPECT_EQ(rig.item("com.foo.login")->displayName, "Foo Helper");
}

// The agent's program lies in a bundle that does not exist, so no enclosing bundle is found and
// the installed-app index is asked instead.
TEST_F(BundleConstruction, AnInstalledAppUnderAPrefixOfTheIdentifier) {
    const auto google = app("Applications/Google.app", "com.google", "Google");
    // Registered only under the two-component prefix, the last of the three lookups.
    rig.installed.byIdentifier["com.google"] = {"com.google", "Google", google};
    agent("com.google.foo.agent", root.file("Applications/Deleted.app/Contents/MacOS/agent"));
    rig.scan();
    const auto& item = *rig.item("com.google.foo.agent");
    EXPECT_EQ(item.appURL, google);
    // Resolved through the index, so the missing program does not make it a leftover.
    EXPECT_FALSE(item.isLeftover);
    // Longest prefix first.
    EXPECT_EQ(rig.installed.identifierLookups,
              (std::vector<std::string>{"com.google.foo.agent", "com.google.foo", "com.google"}));
}

// Only an absolute program path that does not exist marks a leftover: a relative path cannot be
// checked, and an empty one names nothing.
TEST_F(BundleConstruction, LeftoversNeedAnAbsoluteProgramThatIsGone) {
    agent("com.example.relative", "bin/agent");
    agent("com.example.missing", root.file("nowhere/agent"));
    // The home folder exists, though it is a directory; existence alone keeps this entry from
    // being a leftover.
    agent("com.example.present", root.file("home"));
    agent("com.example.none", "");
    rig.scan();
    EXPECT_FALSE(rig.item("com.example.relative")->isLeftover);
    EXPECT_TRUE(rig.item("com.example.missing")->isLeftover);
    EXPECT_FALSE(rig.item("com.example.present")->isLeftover);
    EXPECT_FALSE(rig.item("com.example.none")->isLeftover);
    EXPECT_EQ(rig.service().leftovers().size(), 1u);
    // With no app found, the installer name comes from the identifier's second component,
    // capitalised.
    EXPECT_EQ(rig.item("com.example.missing")->installerName, "Example");
}

TEST_F(BundleConstruction, NewSinceTheLastVisitByTheEnabledFilesBirth) {
    const auto born = runtime::WallTime(std::chrono::seconds(1'700'000'000));
    // Every existing path reports the same birth; the paused file is not looked up, as its empty
    // firstSeenAt shows.
    rig.files.birthTime = [born](const std::string& path) -> std::optional<runtime::WallTime> {
        return fs::exists(path) ? std::optional(born) : std::nullopt;
    };
    agent("com.example.on", "/bin/true");
    // Written under the paused suffix, yet the item keeps the label as its id.
    write(rig.sources.folders[1].path + "/com.example.off.plist.velmo-disabled",
          launchdPlist("com.example.off"));
    rig.scan();
    // No last-visit date is stored yet, so an enabled item with a birth time counts as new.
    EXPECT_TRUE(rig.item("com.example.on")->isNewSinceLastVisit) << "never visited";
    EXPECT_EQ(rig.item("com.example.on")->firstSeenAt, born);
    EXPECT_FALSE(rig.item("com.example.off")->firstSeenAt) << "a paused entry has no birth";
    EXPECT_FALSE(rig.item("com.example.off")->isNewSinceLastVisit);

    // A last visit one second after the birth makes the entry older than the visit; the service
    // also reports the date it read during that scan.
    rig.defaults.setDate(kLastSneakyVisitAtKey, born + std::chrono::seconds(1));
    rig.scan();
    EXPECT_FALSE(rig.item("com.example.on")->isNewSinceLastVisit);
    EXPECT_EQ(rig.service().lastVisitAtScanTime(), born + std::chrono::seconds(1));
}

// Separators (dots, hyphens, spaces) become single spaces and each word starts with a capital and
// continues in lower case; which leading components are dropped, and the collapsing of a repeated
// word, are fixed only by these examples, and a string of separators alone comes back unchanged.
TEST(ItemRules, PrettifiedNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"com.google.keystone.agent", "Keystone Agent"},
        {"com.microsoft.OneDrive", "Microsoft Onedrive"},
        {"com.docker.docker", "Docker"},
        {"com.foo.my-helper", "Foo My Helper"},
        {"agent", "Agent"},
        {"...", "..."},
        {"org.gnome.évolution-alarm", "Gnome Évolution Alarm"},
        {"two words.x", "Two Words X"},
    };
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(prettifiedName(id), name) << id;
    }
}

// The cases give the precedence: a user-linked source reads "you"; then a resolved app's name;
// then the .app folder named in the program path; then the identifier's second component;
// otherwise nothing.
TEST(ItemRules, InstallerNames) {
    const auto candidate = [](std::string id, std::optional<std::string> program,
                              StartupItem::Source source = StartupItem::Source::autoInstalled) {
        RawCandidate c;
        c.identifier = std::move(id);
        c.programPath = std::move(program);
        c.source = source;
        return c;
    };
    const ResolvedApp app{"/usr/share/applications/x.desktop", "x", "Resolved"};
    EXPECT_EQ(installerName(candidate("a.b", "/x", StartupItem::Source::userLinked), app), "you");
    EXPECT_EQ(installerName(candidate("a.b", "/x"), app), "Resolved");
    EXPECT_EQ(
        installerName(candidate("q.r", "/Applications/Foo Bar.app/Contents/MacOS/x"), std::nullopt),
        "Foo Bar");
    EXPECT_EQ(installerName(candidate("com.example.agent", std::nullopt), std::nullopt), "Example");
    // A one-component identifier has no second component to fall back on.
    EXPECT_EQ(installerName(candidate("agent", std::nullopt), std::nullopt), std::nullopt);
    // A bundle folder named just ".app" has an empty name, which gives nothing rather than an
    // empty string.
    EXPECT_EQ(installerName(candidate("agent", "/.app/x"), std::nullopt), std::nullopt);
}

// Heavy first, by memory descending (h520 with 500 MB before h400 with 300, though h400 uses more
// CPU), then medium, then light; among light ones a running item comes first, then the rest by
// name.
TEST(ItemRules, DisplayOrder) {
    const auto item = [](std::string name, Footprint f, double cpu, double mb, bool running) {
        StartupItem i;
        i.id = name;
        i.displayName = std::move(name);
        i.footprint = f;
        i.cpuPercent = cpu;
        i.memoryMB = mb;
        i.isRunning = running;
        return i;
    };
    std::vector<StartupItem> items = {
        item("zeta", Footprint::light, 0, 0, false),   item("Alpha", Footprint::light, 0, 0, false),
        item("beta", Footprint::light, 0, 0, true),    item("med", Footprint::medium, 1, 0, true),
        item("h400", Footprint::heavy, 10, 300, true), item("h520", Footprint::heavy, 2, 500, true),
    };
    sortItems(items);
    std::vector<std::string> names;
    for (const auto& i : items) {
        names.push_back(i.displayName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"h520", "h400", "med", "beta", "Alpha", "zeta"}));
}

// Desktop entries resolve through the installed applications: by identifier, and by the folder
// an application's program lives in.
TEST(DesktopConstruction, AppsOfTheSessionNameTheirEntries) {
    TempDir root;
    StartupRig rig(StartupRig::linuxSources(root));
    const auto entry = root.file("share/applications/discord.desktop");
    write(entry, desktopEntry("Discord", "/usr/bin/discord"));
    const auto opt = root.file("share/applications/tool.desktop");
    write(opt, desktopEntry("Tool", "/opt/Tool/tool"));
    // Indexed by identifier: this entry's id matches directly.
    rig.installed.byIdentifier["discord"] = {"discord", "Discord", entry, "discord"};
    // Indexed by folder: /opt/Tool/bin/agent lies under /opt/Tool/, so tool-agent resolves to Tool
    // Suite although its id matches nothing.
    rig.installed.byFolder["/opt/Tool/"] = {"tool", "Tool Suite", opt, ""};
    write(rig.sources.folders[0].path + "/discord.desktop",
          desktopEntry("Discord", "/usr/bin/discord --start-minimized"));
    write(rig.sources.folders[0].path + "/tool-agent.desktop",
          desktopEntry("Agent", "/opt/Tool/bin/agent"));
    // /opt/Gone/ matches neither index, so the entry keeps its own Name and, its absolute program
    // missing, is a leftover.
    write(rig.sources.folders[0].path + "/orphan.desktop",
          desktopEntry("Orphan", "/opt/Gone/bin/orphan"));
    rig.scan();

    const auto& discord = *rig.item("discord");
    EXPECT_EQ(discord.appURL, entry);
    EXPECT_EQ(discord.displayName, "Discord");
    EXPECT_EQ(discord.description,
              "Stays ready in the background so messages and calls come through right away.");
    // "you" here wins over the resolved app's name, as it does for a user-linked candidate above.
    EXPECT_EQ(discord.installerName, "you");
    EXPECT_EQ(rig.item("tool-agent")->appURL, opt);
    EXPECT_EQ(rig.item("tool-agent")->bundleID, "tool");
    EXPECT_EQ(rig.item("tool-agent")->displayName, "Tool Suite");
    EXPECT_FALSE(rig.item("tool-agent")->isLeftover) << "its application is installed";
    EXPECT_EQ(rig.item("orphan")->displayName, "Orphan") << "the entry's own name";
    EXPECT_TRUE(rig.item("orphan")->isLeftover);
}

} // namespace
} // namespace velmo::startup::test
