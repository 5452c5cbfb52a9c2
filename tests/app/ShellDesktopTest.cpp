// Runs under Xvfb with openbox (the "desktop" label): the built app against a tray host of the
// test's own on a private bus, and the services in this process against a raw X client.
#include "app/BuildConfig.h"
#include "app/Services.h"
#include "diagnostics/Diagnostics.h"
#include "platform/linux/LinuxPlatform.h"
#include "protocol/Constants.h"
#include "runtime/QtScheduler.h"
#include "runtime/XdgPaths.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeStatusNotifierWatcher.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/PrivateRunSkip.h"
#include "tests/support/StatusItemProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/VelmoProcess.h"
#include "tests/support/XClient.h"
#include "tests/support/XScreen.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

using namespace velmo;

namespace {

constexpr int kDeadline = 15000; // generous: a loaded machine may be slow to start the app

// One image of a StatusNotifierItem's IconPixmap: ARGB32 in network byte order.
struct SniImage {
    int width = 0;
    int height = 0;
    QByteArray bytes;
    int alpha(int x, int y) const { return static_cast<unsigned char>(bytes[(y * width + x) * 4]); }
    int channel(int x, int y, int c) const {
        return static_cast<unsigned char>(bytes[(y * width + x) * 4 + c]);
    }
};

std::vector<SniImage> iconImages(const QVariant& v) {
    std::vector<SniImage> images;
    const auto arg = v.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        SniImage image;
        arg.beginStructure();
        arg >> image.width >> image.height >> image.bytes;
        arg.endStructure();
        images.push_back(image);
    }
    arg.endArray();
    return images;
}

using test::itemProperty;
using test::menuLabels;
using test::menuLayout;
using test::MenuLayout;

bool popoverMapped() {
    // Only the popover maps a window of ours while onboarding is finished.
    return !test::findWindows({"--onlyvisible", "--classname", "^velmo$"}).empty();
}

// The whole X screen once it holds still, saved where the renders go, for a person to look at.
void saveScreen(const char* name) {
    test::saveRender(test::stillImage(test::screenImage, kDeadline), VELMO_RENDER_DIR, name);
}

struct ShellDesktop : ::testing::Test {
    test::TempDir home;
    test::PrivateBus bus;
    std::unique_ptr<test::BusService> watcherService;
    test::FakeStatusNotifierWatcher* watcher = nullptr;
    test::VelmoProcess app{VELMO_EXE};

    void SetUp() override {
        VELMO_SKIP_WITHOUT_PRIVATE_RUN();
        ASSERT_TRUE(bus.started());
        watcher = new test::FakeStatusNotifierWatcher;
        watcherService = std::make_unique<test::BusService>(
            bus.address(), test::FakeStatusNotifierWatcher::kService,
            test::FakeStatusNotifierWatcher::kPath, watcher);
    }
    void startApp() { ASSERT_TRUE(app.start(home, bus.address())); }
    // The item's bus name, once it has registered.
    QString waitForItem() {
        test::waitUntil([this] { return !watcher->items().isEmpty(); }, kDeadline);
        const auto items = watcher->items();
        if (items.isEmpty()) {
            return {};
        }
        // Toolkits give their own bus name, or a path under their unique name.
        return items.front().given.startsWith('/') ? items.front().sender : items.front().given;
    }
    QDBusConnection client() { return bus.connect("shell-desktop-host"); }
    // The layout of the item's exported menu, once it offers `label` (what it last read if never).
    MenuLayout waitForMenuWith(QDBusConnection& host, const QString& service,
                               const QString& menuPath, const QString& label) {
        MenuLayout layout;
        test::waitUntil(
            [&] {
                layout = menuLayout(host, service, menuPath);
                return layout.labels.contains(label);
            },
            kDeadline);
        return layout;
    }
};

TEST_F(ShellDesktop, AFreshProfileRegistersTheDimmedDialWithTheMenuInLinuxWords) {
    startApp();
    const QString service = waitForItem();
    ASSERT_FALSE(service.isEmpty()) << "no item registered";
    auto host = client();

    std::vector<SniImage> images;
    test::waitUntil(
        [&] {
            images = iconImages(itemProperty(host, service, "IconPixmap"));
            return !images.empty();
        },
        kDeadline);
    ASSERT_FALSE(images.empty());
    const auto largest = *std::max_element(images.begin(), images.end(),
                                           [](auto& a, auto& b) { return a.width < b.width; });
    ASSERT_GE(largest.width, 20);
    const double s = largest.width / 20.0;
    // Dimmed: every tick is an empty tick, the light look's mid grey (0.5) at 0.35, so it reads on
    // a white and a black panel alike; nothing coloured.
    const int tx = static_cast<int>(9.5 * s);
    const int ty = static_cast<int>((10 - 6.93) * s);
    EXPECT_GT(largest.alpha(tx, ty), 0);
    EXPECT_EQ(largest.alpha(largest.width / 2, largest.height / 2), 0);
    for (int y = 0; y < largest.height; ++y) {
        for (int x = 0; x < largest.width; ++x) {
            ASSERT_LE(largest.alpha(x, y), 90) << x << "," << y;
            // Faint edge pixels carry the rounding of their small alpha: judge the rest.
            if (largest.alpha(x, y) >= 16) {
                const int r = largest.channel(x, y, 1);
                const int g = largest.channel(x, y, 2);
                const int b = largest.channel(x, y, 3);
                ASSERT_LE(std::abs(r - 128) + std::abs(g - 128) + std::abs(b - 128), 24)
                    << x << "," << y << ": " << r << " " << g << " " << b;
            }
        }
    }

    const QString menuPath = itemProperty(host, service, "Menu").value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());
    const QStringList want{
        "Polish Now",  "-", "Restart Panel", "Restart Files", "-", "Open Startup Applications", "-",
        "About Velmo", "-", "Quit Velmo"};
    QStringList labels;
    test::waitUntil(
        [&] {
            labels = menuLayout(host, service, menuPath).labels;
            return labels == want;
        },
        kDeadline);
    EXPECT_EQ(labels, want);
}

// A tray host opens the exported menu by asking AboutToShow and telling it "opened", then reads
// the layout it shows. When nothing the menu offers has changed, its layout stays as it was, ids
// and revision alike: a host that sees the layout of a menu it has just opened move under it
// may close it again at once (LXQt's panel does).
TEST_F(ShellDesktop, OpeningTheExportedMenuLeavesItsLayoutAsItWas) {
    startApp();
    const QString service = waitForItem();
    ASSERT_FALSE(service.isEmpty()) << "no item registered";
    auto host = client();
    const QString menuPath = itemProperty(host, service, "Menu").value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());
    const MenuLayout before = waitForMenuWith(host, service, menuPath, "Quit Velmo");
    ASSERT_TRUE(before.labels.contains("Quit Velmo"));

    const auto menuCall = [&](const char* method, const QVariantList& args) {
        auto call =
            QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", method);
        call.setArguments(args);
        return host.call(call, QDBus::Block, 5000);
    };
    const auto event = [](const char* name) {
        return QVariantList{0, QString(name), QVariant::fromValue(QDBusVariant(0)), 0U};
    };
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_EQ(menuCall("AboutToShow", {0}).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(menuCall("Event", event("opened")).type(), QDBusMessage::ReplyMessage);
        const MenuLayout shown = menuLayout(host, service, menuPath);
        ASSERT_TRUE(shown.read);
        EXPECT_EQ(shown.revision, before.revision);
        EXPECT_EQ(std::vector<int>(shown.ids.begin(), shown.ids.end()),
                  std::vector<int>(before.ids.begin(), before.ids.end()));
        EXPECT_EQ(shown.labels, before.labels);
        ASSERT_EQ(menuCall("Event", event("closed")).type(), QDBusMessage::ReplyMessage);
    }
}

// A listener at the helper's real socket path, standing in for a helper the machine runs. Where
// something is there already (a real helper), or the folder cannot be made, it says why and the
// test skips; a folder it made goes with it.
class ListenerAtTheHelpersPath {
public:
    ListenerAtTheHelpersPath() {
        const std::filesystem::path socket(protocol::kSocketPath);
        folder_ = socket.parent_path();
        std::error_code ec;
        if (std::filesystem::symlink_status(socket, ec).type() !=
            std::filesystem::file_type::not_found) {
            problem_ = socket.string() + " is there already: a helper this machine runs?";
            return;
        }
        if (!std::filesystem::exists(folder_, ec)) {
            if (::mkdir(folder_.c_str(), 0755) != 0) {
                problem_ = "cannot make " + folder_.string() + ": " + std::strerror(errno);
                return;
            }
            madeFolder_ = true;
        }
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            problem_ = "cannot listen at " + socket.string() + ": " + std::strerror(errno);
            return;
        }
        bound_ = socket;
        if (::listen(fd_, 16) != 0) {
            problem_ = "cannot listen at " + socket.string() + ": " + std::strerror(errno);
        }
    }
    ~ListenerAtTheHelpersPath() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!bound_.empty()) {
            ::unlink(bound_.c_str());
        }
        if (madeFolder_) {
            ::rmdir(folder_.c_str());
        }
    }
    ListenerAtTheHelpersPath(const ListenerAtTheHelpersPath&) = delete;
    ListenerAtTheHelpersPath& operator=(const ListenerAtTheHelpersPath&) = delete;

    const std::string& problem() const { return problem_; }
    // Whether `pid` is among the processes that have connected. Others may have: the apps that
    // other tests on this machine start without a /run of their own.
    bool reachedBy(qint64 pid) const {
        bool reached = false;
        for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            ucred cred{};
            socklen_t len = sizeof cred;
            reached = reached || (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                                  cred.pid == pid);
            ::close(c);
        }
        return reached;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path bound_;
    bool madeFolder_ = false;
    int fd_ = -1;
    std::string problem_;
};

// On a machine with Velmo installed and approved, the app under the tests would otherwise purge
// the machine's caches or move its startup entries through the machine's helper.
TEST_F(ShellDesktop, TheAppNeverReachesAHelperAtTheRealSocketPath) {
    const ListenerAtTheHelpersPath machineHelper;
    if (!machineHelper.problem().empty()) {
        GTEST_SKIP() << machineHelper.problem();
    }
    startApp();
    const QString service = waitForItem();
    ASSERT_FALSE(service.isEmpty()) << "no item registered";
    // The app asks the helper for its version while it launches, and its item answers from the
    // main loop only once the launch is over.
    ASSERT_TRUE(itemProperty(client(), service, "Id").isValid());
    EXPECT_FALSE(machineHelper.reachedBy(app.processId()));
    EXPECT_TRUE(app.running());
}

// "About Velmo" from the exported menu, as a tray host sends it: one About box, with the app's
// icon, name and version, wide enough for the window manager to show its title whole; asked for
// again, the same box comes forward.
TEST_F(ShellDesktop, AboutVelmoShowsOneAboutBoxWideEnoughForItsTitle) {
    test::VelmoProcess::finishOnboarding(home);
    startApp();
    const QString service = waitForItem();
    ASSERT_FALSE(service.isEmpty()) << "no item registered";
    auto host = client();
    const QString menuPath = itemProperty(host, service, "Menu").value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());
    const MenuLayout menu = waitForMenuWith(host, service, menuPath, "About Velmo");
    const auto at = menu.labels.indexOf("About Velmo");
    ASSERT_GE(at, 0);
    const auto clickAbout = [&] {
        auto call =
            QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "Event");
        call.setArguments(
            {menu.ids.at(at), QString("clicked"), QVariant::fromValue(QDBusVariant(0)), 0U});
        return host.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    };
    const auto aboutBoxes = [] {
        return test::findWindows({"--onlyvisible", "--name", "^About Velmo$"});
    };

    ASSERT_TRUE(clickAbout());
    std::vector<xcb_window_t> boxes;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            boxes = aboutBoxes();
            return !boxes.empty();
        },
        kDeadline))
        << "no About box";
    ASSERT_EQ(boxes.size(), 1u);
    test::XClient x;
    const auto frame = x.frame(boxes.front());
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->rect.width(), app::AboutBox::kWidth);
    EXPECT_GE(frame->rect.height(), app::AboutBox::kIconSide + 60);
    saveScreen("desktop-about-box");

    ASSERT_TRUE(clickAbout());
    EXPECT_FALSE(test::waitUntil([&] { return aboutBoxes().size() > 1; }, 2000))
        << "a second About box";
    EXPECT_EQ(aboutBoxes(), boxes);
    EXPECT_TRUE(app.running());
}

TEST_F(ShellDesktop, ActivateOpensThePopoverAndASecondRollsItUp) {
    test::VelmoProcess::finishOnboarding(home);
    startApp();
    const QString service = waitForItem();
    ASSERT_FALSE(service.isEmpty());
    auto host = client();
    QDBusInterface item(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", host);
    ASSERT_FALSE(popoverMapped());

    // What the app says it made of the clicks, should one not do what it asks.
    const auto told = [this] {
        return test::VelmoProcess::diagnostics(home, {"tray click", "popover:"});
    };
    item.call("Activate", 100, 10);
    EXPECT_TRUE(test::waitUntil(popoverMapped, kDeadline)) << told();
    saveScreen("desktop-popover-open"); // once the unfurl has played
    item.call("Activate", 100, 10);
    EXPECT_TRUE(test::waitUntil([] { return !popoverMapped(); }, kDeadline)) << told();
}

// A window a raw X client maps and activates reaches the registry through the window list's
// socket notifier: nothing but the Qt loop runs.
TEST(ShellServicesDesktop, ARawClientsActiveWindowReachesTheRegistryOnTheQtLoopAlone) {
    test::TempDir dir;
    ::setenv("HOME", dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", dir.file("none").c_str(), 1);
    std::filesystem::create_directories(dir.file("data/applications"));
    std::ofstream(dir.file("data/applications/org.example.Raw.desktop"))
        << "[Desktop Entry]\nType=Application\nName=Raw\nExec=/bin/false\n"
           "StartupWMClass=RawClient\n";

    const pid_t child = ::fork();
    if (child == 0) {
        for (;;) {
            ::pause();
        }
    }
    runtime::QtScheduler sched;
    auto config = app::linuxPlatformConfig();
    config.helperSocketPath = dir.file("helper.sock"); // never the machine's helper
    platform::LinuxPlatform platform(sched, config);
    diagnostics::Diagnostics diagnostics(sched, platform.desktop(),
                                         diagnostics::Diagnostics::optionsFor(runtime::XdgPaths{}));
    auto services = std::make_unique<app::Services>(sched, platform, diagnostics);
    ASSERT_TRUE(platform.runningApps().hasWindowList());
    services->monitor().refresh(); // the process list notes the child

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_ewmh_connection_t ewmh{};
    xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr);
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::string cls = std::string("raw") + '\0' + "RawClient" + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(cls.size()), cls.data());
    xcb_ewmh_set_wm_pid(&ewmh, w, static_cast<std::uint32_t>(child));
    xcb_map_window(c, w);
    xcb_flush(c);
    // The window manager manages it (lists it among its clients) before it takes a request
    // about it.
    const auto managed = [&] {
        xcb_ewmh_get_windows_reply_t clients{};
        if (xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, 0), &clients,
                                           nullptr) == 0) {
            return false;
        }
        const bool listed = std::find(clients.windows, clients.windows + clients.windows_len, w) !=
                            clients.windows + clients.windows_len;
        xcb_ewmh_get_windows_reply_wipe(&clients);
        return listed;
    };
    EXPECT_TRUE(test::waitUntil(managed, kDeadline));
    xcb_ewmh_request_change_active_window(&ewmh, 0, w, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                          XCB_CURRENT_TIME, XCB_NONE);
    xcb_flush(c);

    const bool reached = test::waitUntil(
        [&] {
            const auto front = platform.runningApps().frontmostApplication();
            return front && front->bundleIdentifier == "org.example.Raw" && front->pid == child;
        },
        kDeadline);
    EXPECT_TRUE(reached);

    services.reset();
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
