// The built package: what it holds, what it depends on, and how it installs, upgrades and goes
// away in a fresh Debian root. ./dev package builds the package first; without one every case is
// skipped.

#include "desktopentry/DesktopEntries.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using velmo::test::readAll;

struct Result {
    int status = -1; // the exit status; -1 when it could not run or was killed
    std::string output;
};

// Runs a program found on the PATH, its standard output and error captured together and its
// input empty.
Result run(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    Result result;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            result.output.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(pipeFds[0]);
    if (spawned != 0) {
        result.output = "cannot run " + args[0];
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

std::string packageFolder() {
    const char* dir = std::getenv("VELMO_PACKAGE_DIR");
    return dir != nullptr && *dir != '\0' ? dir : VELMO_SOURCE_DIR "/build-package";
}

// The app's package files in the folder ./dev package writes to (its debug symbols aside).
std::vector<std::string> builtPackages() {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(packageFolder(), ec)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("velmo_") && name.ends_with(".deb")) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

const char* const kPrograms[] = {"/usr/bin/velmo", "/usr/libexec/velmo/velmo-helper",
                                 "/usr/libexec/velmo/velmo-helper-setup"};

class Package : public ::testing::Test {
protected:
    void SetUp() override {
        const auto packages = builtPackages();
        if (packages.empty()) {
            GTEST_SKIP() << "no velmo_*.deb in " << packageFolder() << " (./dev package builds it)";
        }
        ASSERT_EQ(packages.size(), 1u) << "more than one velmo_*.deb in " << packageFolder();
        deb_ = packages.front();
    }

    std::string deb_;
};

} // namespace

TEST_F(Package, HoldsEachFileAtItsPlaceAndNoOtherProgram) {
    const auto listing = run({"dpkg-deb", "--contents", deb_});
    ASSERT_EQ(listing.status, 0) << listing.output;
    std::set<std::string> paths;
    std::set<std::string> executables;
    for (const auto& line : lines(listing.output)) {
        std::istringstream fields(line);
        std::string mode, owner, size, date, time, path;
        fields >> mode >> owner >> size >> date >> time >> path;
        path = path.substr(1); // "./usr/bin/velmo" -> "/usr/bin/velmo"
        paths.insert(path);
        if (mode.size() == 10 && mode[0] == '-' && mode.find('x') != std::string::npos) {
            executables.insert(path);
        }
    }
    std::vector<std::string> expected(std::begin(kPrograms), std::end(kPrograms));
    for (const char* path :
         {"/lib/systemd/system/velmo-helper.service", "/lib/systemd/system/velmo-helper.socket",
          "/usr/share/polkit-1/actions/com.qv.velmo.helper.policy",
          "/usr/share/applications/com.qv.velmo.desktop",
          "/usr/share/metainfo/com.qv.velmo.metainfo.xml",
          "/usr/share/icons/hicolor/scalable/apps/com.qv.velmo.svg",
          "/usr/share/man/man1/velmo.1.gz", "/usr/share/doc/velmo/copyright"}) {
        expected.emplace_back(path);
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const auto dims = std::to_string(size) + "x" + std::to_string(size);
        expected.push_back("/usr/share/icons/hicolor/" + dims + "/apps/com.qv.velmo.png");
    }
    for (const auto& path : expected) {
        EXPECT_TRUE(paths.contains(path)) << path;
    }
    // Nothing in /etc or /var: systemd makes the helper's state folder from its unit, and approval
    // everything else.
    for (const auto& path : paths) {
        EXPECT_FALSE(path.starts_with("/etc/") || path.starts_with("/var/")) << path;
    }
    // No test program, build tool, library or header rides along.
    EXPECT_EQ(executables, std::set<std::string>(std::begin(kPrograms), std::end(kPrograms)));
    for (const auto& path : paths) {
        EXPECT_FALSE(path.ends_with(".a") || path.ends_with(".h") ||
                     path.find("/include/") != std::string::npos ||
                     path.find("test") != std::string::npos)
            << path;
    }
}

TEST_F(Package, DependsOnTheToolsApprovalRunsAndTheLibrariesItLinks) {
    const auto fields = run({"dpkg-deb", "--field", deb_, "Depends"});
    ASSERT_EQ(fields.status, 0) << fields.output;
    std::set<std::string> names;
    std::istringstream list(fields.output);
    for (std::string item; std::getline(list, item, ',');) {
        std::istringstream words(item);
        std::string name;
        words >> name;
        names.insert(name);
    }
    for (const char* needed :
         {"pkexec", "polkitd", "adduser", "libqt6widgets6", "libqt6svg6", "libsystemd0"}) {
        EXPECT_TRUE(names.contains(needed)) << needed << " missing from: " << fields.output;
    }
    EXPECT_EQ(fields.output.find("${"), std::string::npos) << fields.output;
}

namespace {

// One fresh Debian root for the whole program: made once (it takes minutes), then shared by the
// cases below, each of which leaves the package installed and nobody approved.
class FreshRoot : public Package {
public:
    static void SetUpTestSuite() {
        const auto packages = builtPackages();
        if (packages.size() != 1) {
            return; // Package::SetUp says why
        }
        folder_ = std::make_unique<velmo::test::TempDir>();
        root_ = folder_->path() + "/root";
        const auto made = run({VELMO_FRESH_ROOT_SCRIPT, root_, packages.front()});
        if (made.status == 77) {
            const auto at = made.output.find("SKIPPED: ");
            skipped_ = at == std::string::npos ? made.output : made.output.substr(at + 9);
        } else if (made.status != 0) {
            failed_ = made.output.size() > 6000 ? made.output.substr(made.output.size() - 6000)
                                                : made.output;
        } else {
            fs::copy_file(packages.front(), root_ + "/tmp/velmo.deb");
            fresh_ = probe();
        }
    }

    static void TearDownTestSuite() {
        // A file system left mounted inside the root would be emptied with it: keep the folder.
        if (folder_ && readAll("/proc/self/mounts").find(folder_->path()) != std::string::npos) {
            std::fprintf(stderr, "something is still mounted in %s: left in place\n",
                         folder_->path().c_str());
            (void)folder_.release();
        }
        folder_.reset();
    }

protected:
    void SetUp() override {
        Package::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!skipped_.empty()) {
            GTEST_SKIP() << skipped_;
        }
        ASSERT_TRUE(failed_.empty()) << "could not make the fresh root:\n" << failed_;
    }

    // Runs a shell command inside the root with a clean environment (no display, no session).
    static Result inRoot(const std::string& command) {
        return run({"chroot", root_, "/usr/bin/env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                    "/bin/sh", "-c", command});
    }
    // Seen from inside, so links that name absolute paths resolve within the root.
    static bool existsInRoot(const std::string& path) {
        return inRoot("[ -e '" + path + "' ] || [ -L '" + path + "' ]").status == 0;
    }

    // What a freshly installed package looks like from inside, taken before any case changes it.
    struct Probe {
        Result onPath, app, setupTool, helperLibraries, socket, service, group;
    };
    static Probe probe() {
        return {
            inRoot("command -v velmo"),
            inRoot("velmo"),
            inRoot("/usr/libexec/velmo/velmo-helper-setup"),
            inRoot("ldd /usr/libexec/velmo/velmo-helper"),
            inRoot("systemctl is-enabled velmo-helper.socket"),
            inRoot("systemctl is-enabled velmo-helper.service"),
            inRoot("getent group velmo"),
        };
    }

    // Brings the root back to "installed, nobody approved" after a case.
    static void reinstallUnapproved() {
        inRoot("dpkg --purge velmo; deluser --quiet ann velmo; userdel bob; "
               "delgroup --quiet velmo; rm -rf /var/lib/velmo-helper; dpkg -i /tmp/velmo.deb");
    }

    static std::string root_;
    static Probe fresh_;

private:
    static std::unique_ptr<velmo::test::TempDir> folder_;
    static std::string skipped_;
    static std::string failed_;
};

std::string FreshRoot::root_;
FreshRoot::Probe FreshRoot::fresh_;
std::unique_ptr<velmo::test::TempDir> FreshRoot::folder_;
std::string FreshRoot::skipped_;
std::string FreshRoot::failed_;

// What approval leaves behind, done by hand inside the root: the system group with a member, the
// socket enabled, a paused unit's record, a renamed startup entry, and the member's own files.
const char* const kApproveAnn =
    "id ann >/dev/null 2>&1 || useradd --create-home ann; "
    "addgroup --quiet --system velmo; adduser --quiet ann velmo; "
    "systemctl enable velmo-helper.socket; "
    "mkdir -p -m 0700 /var/lib/velmo-helper && echo active > /var/lib/velmo-helper/x.service; "
    "mkdir -p /etc/xdg/autostart && echo '[Desktop Entry]' > "
    "/etc/xdg/autostart/x.desktop.velmo-disabled; "
    "mkdir -p /home/ann/.config/velmo /home/ann/.local/state/velmo && touch "
    "/home/ann/.config/velmo/com.qv.velmo.plist /home/ann/.local/state/velmo/diagnostics.log && "
    "chown -R ann: /home/ann";

} // namespace

TEST_F(FreshRoot, InstallPutsVelmoOnThePathAndLeavesTheHelperOff) {
    EXPECT_EQ(fresh_.onPath.output, "/usr/bin/velmo\n");
    // Every library the programs link was installed with them: each starts and says why it stops.
    EXPECT_EQ(fresh_.app.status, 1) << fresh_.app.output;
    EXPECT_NE(fresh_.app.output.find("no display"), std::string::npos) << fresh_.app.output;
    EXPECT_EQ(fresh_.setupTool.status, 64) << fresh_.setupTool.output;
    EXPECT_EQ(fresh_.helperLibraries.status, 0) << fresh_.helperLibraries.output;
    EXPECT_EQ(fresh_.helperLibraries.output.find("not found"), std::string::npos)
        << fresh_.helperLibraries.output;
    // The units are there and off until approval; approval, not the package, makes the group.
    EXPECT_EQ(fresh_.socket.output, "disabled\n");
    EXPECT_EQ(fresh_.service.output, "static\n");
    EXPECT_EQ(fresh_.group.status, 2) << fresh_.group.output;

    const auto entry = velmo::desktopentry::parseDesktopEntry(
        readAll(root_ + "/usr/share/applications/com.qv.velmo.desktop"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(inRoot("command -v " + velmo::desktopentry::execProgram(entry->exec)).output,
              "/usr/bin/velmo\n");
    EXPECT_TRUE(existsInRoot("/usr/share/icons/hicolor/48x48/apps/" + entry->icon + ".png"));
    EXPECT_TRUE(existsInRoot("/usr/share/icons/hicolor/scalable/apps/" + entry->icon + ".svg"));
    const auto policy = readAll(root_ + "/usr/share/polkit-1/actions/com.qv.velmo.helper.policy");
    EXPECT_NE(policy.find(">/usr/libexec/velmo/velmo-helper-setup<"), std::string::npos);
}

// Removal keeps an approval and the helper's records, so a reinstall carries on where it was.
TEST_F(FreshRoot, RemoveAndReinstallKeepTheApproval) {
    ASSERT_EQ(inRoot(kApproveAnn).status, 0);
    const auto removed = inRoot("apt-get remove -y velmo");
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_FALSE(existsInRoot("/usr/bin/velmo"));
    EXPECT_TRUE(existsInRoot("/var/lib/velmo-helper/x.service"));

    const auto again = inRoot("dpkg -i /tmp/velmo.deb");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(inRoot("systemctl is-enabled velmo-helper.socket").output, "enabled\n");
    EXPECT_EQ(inRoot("id -nG ann").output, "ann velmo\n");
    reinstallUnapproved();
}

// Purge takes the helper's records and its socket's enablement, and nothing the users own; the
// group goes only when nobody is in it.
TEST_F(FreshRoot, PurgeTakesTheHelpersStateAndNothingOfTheUsers) {
    struct Case {
        const char* name;
        const char* setUp; // after kApproveAnn
        bool groupStays;
    };
    const Case cases[] = {
        {"a member is in the group", "true", true},
        {"nobody is in the group", "deluser --quiet ann velmo", false},
        {"the group is a user's primary group",
         "deluser --quiet ann velmo; useradd --no-create-home --gid velmo bob", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(inRoot(kApproveAnn).status, 0);
        ASSERT_EQ(inRoot(c.setUp).status, 0);
        const auto purged = inRoot("apt-get purge -y velmo");
        ASSERT_EQ(purged.status, 0) << purged.output;

        EXPECT_FALSE(existsInRoot("/var/lib/velmo-helper"));
        EXPECT_FALSE(existsInRoot("/etc/systemd/system/sockets.target.wants/velmo-helper.socket"));
        EXPECT_EQ(inRoot("getent group velmo").status == 0, c.groupStays);
        EXPECT_TRUE(existsInRoot("/home/ann/.config/velmo/com.qv.velmo.plist"));
        EXPECT_TRUE(existsInRoot("/home/ann/.local/state/velmo/diagnostics.log"));
        EXPECT_TRUE(existsInRoot("/etc/xdg/autostart/x.desktop.velmo-disabled"));
        reinstallUnapproved();
    }
}
