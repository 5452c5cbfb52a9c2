// Runs under Xvfb with openbox (the "desktop" label): the built app as a user meets it, next to
// a real tray host (xfce4-panel, its status tray a StatusNotifierWatcher and host) on a bus of
// the test's own, driven by real clicks and read back from the X server. Only order and generous
// deadlines here: exact times belong to the virtual-time tests.
#include "popover/PopoverModel.h"
#include "popover/views/CogButton.h"
#include "popover/views/PopoverView.h"
#include "tests/support/BusCalls.h"
#include "tests/support/BusyProcessors.h"
#include "tests/support/EventLoop.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/PrivateRunSkip.h"
#include "tests/support/StatusItemProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/VelmoProcess.h"
#include "tests/support/XClient.h"
#include "tests/support/XScreen.h"
#include "tests/support/XfcePanel.h"

#include <QDBusObjectPath>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace velmo;
using test::XClient;

namespace {

constexpr int kDeadline = 20000; // generous: a loaded machine may be slow to start a panel
// How long a click may take to reach the app as the panel's call, on a loaded machine, and how
// many are made before the panel is taken not to pass them on at all.
constexpr int kPassedOn = 5000;
constexpr int kClicks = 3;
// The warm ring's Polish: the tidy, the outcome held in view, then the roll-up.
constexpr int kPolishDeadline = 40000;

using popover::CogButton;
using popover::PopoverView;

// The screen once it holds still (a fade or an unfurl has ended), or as it stands after `ms`
// while something keeps moving (the dial follows the machine's load).
QImage stillScreen(int ms = 2000) {
    const QImage still = test::stillImage(test::screenImage, ms);
    return still.isNull() ? test::screenImage() : still;
}

// Geometry, readably, for the failure messages.
std::string str(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
           std::to_string(r.x()) + "+" + std::to_string(r.y());
}

void keep(const QImage& image, const char* name) {
    test::saveRender(image, VELMO_RENDER_DIR, name);
}

// The header is as tall as the gear (the wordmark is shorter); the ring sits centred in its area
// beneath it, the gear at the header's right end.
constexpr int kHeaderBottom =
    PopoverView::kHeaderTop + CogButton::kSide + PopoverView::kHeaderBottom;
constexpr QPoint kRingCentre(PopoverView::kWidth / 2, kHeaderBottom + PopoverView::kRingAreaTop +
                                                          PopoverView::kRingAreaHeight / 2);
constexpr QPoint kGearCentre(PopoverView::kWidth - PopoverView::kHeaderSide - CogButton::kSide / 2,
                             PopoverView::kHeaderTop + CogButton::kSide / 2);

bool differs(QRgb a, QRgb b, int by) {
    return std::abs(qRed(a) - qRed(b)) > by || std::abs(qGreen(a) - qGreen(b)) > by ||
           std::abs(qBlue(a) - qBlue(b)) > by;
}

// A filled tick of the warming (orange) or critical (red) band, not the healthy green nor the
// grey of an empty tick.
bool warmPixel(QRgb p) {
    return qRed(p) - qBlue(p) > 90 && qRed(p) > qGreen(p) + 30;
}

// Without the helper (none runs here) a Polish is a gentle tidy: its sentence's second line
// (16) and the approval link beneath it grow the popover to this height.
constexpr int kGentleTidyHeight = static_cast<int>(popover::PopoverModel::kHeightPlain + 16 +
                                                   popover::PopoverModel::kApprovalLinkRoom);

// How the popover's height went after a tap on the ring, up to its unmap: whether it rested at the
// outcome's height (the window may come to it from shorter, or from taller when a heavy app's row
// was showing, so a height passed on the way down does not count), and how often it got shorter
// after that: its roll-up.
struct AfterTap {
    bool reachedOutcome = false;
    int shrinksAfterOutcome = 0;
};
AfterTap afterTap(const std::vector<XClient::Event>& events) {
    // The outcome holds for seconds; a roll-up's frames follow each other far faster than this.
    constexpr auto kRest = std::chrono::milliseconds(500);
    AfterTap out;
    int last = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        if (e.kind == XClient::Event::Kind::unmap) {
            break;
        }
        if (e.kind != XClient::Event::Kind::configure) {
            continue;
        }
        const int h = e.rect.height();
        out.shrinksAfterOutcome += out.reachedOutcome && h < last ? 1 : 0;
        const bool rests = i + 1 == events.size() || events[i + 1].at - e.at >= kRest;
        out.reachedOutcome = out.reachedOutcome || (h == kGentleTidyHeight && rests);
        last = h;
    }
    return out;
}

struct PanelDesktop : ::testing::Test {
    test::TempDir home;
    test::PrivateBus bus;
    test::XfcePanel panel{home.path(), bus.address()};
    test::VelmoProcess app{VELMO_EXE};
    XClient x;
    QProcess compositor;
    test::BusCalls activations{"interface='org.kde.StatusNotifierItem',member='Activate'"};

    void SetUp() override {
        VELMO_SKIP_WITHOUT_PRIVATE_RUN();
        ASSERT_TRUE(bus.started());
        ASSERT_TRUE(x.connected());
        ASSERT_TRUE(panel.start(kDeadline)) << "the panel's tray did not come up";
        ASSERT_TRUE(test::waitUntil(
            [this] { return panelStrip().height() >= test::XfcePanel::kSize; }, kDeadline))
            << "the panel keeps no strip from other windows";
        test::VelmoProcess::finishOnboarding(home);
    }
    void TearDown() override {
        app.stop();
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished(5000);
        }
        // The panel holds the watcher's name and the X tray selection: the next test starts bare.
        panel.stop();
    }

    void startApp() { ASSERT_TRUE(app.start(home, bus.address(), panel.environment())); }
    void startCompositor() {
        compositor.start("xcompmgr", {});
        ASSERT_TRUE(compositor.waitForStarted(5000));
        ASSERT_TRUE(test::waitUntil([this] { return x.selectionOwned("_NET_WM_CM_S0"); }, 5000));
    }

    // The panel's strip along the top: what the window manager keeps from other windows.
    QRect panelStrip() {
        const auto area = x.workArea();
        return area ? QRect(0, 0, x.screen().width(), area->top()) : QRect();
    }

    // The dial, found by its pixels: what differs in the panel's strip from the panel itself (the
    // separator draws nothing, and the tray draws only its icons).
    std::optional<QRect> findDial(QImage* screen = nullptr) {
        const QRect strip = panelStrip();
        const QImage image = test::screenImage();
        if (screen != nullptr) {
            *screen = image;
        }
        if (strip.height() < 8 || image.isNull()) {
            return std::nullopt;
        }
        const QRgb panelColour = image.pixel(2, strip.height() / 2);
        QRect found;
        for (int y = 2; y < strip.height() - 2; ++y) {
            for (int xx = 2; xx < strip.width() - 2; ++xx) {
                if (differs(image.pixel(xx, y), panelColour, 40)) {
                    found |= QRect(xx, y, 1, 1);
                }
            }
        }
        return found.isEmpty() ? std::nullopt : std::optional(found);
    }
    std::optional<QRect> waitForDial() {
        std::optional<QRect> dial;
        test::waitUntil(
            [&] {
                dial = findDial();
                return dial.has_value();
            },
            kDeadline);
        return dial;
    }
    bool dialIsWarm(const QRect& dial) {
        const QImage image = test::screenImage();
        int warm = 0;
        for (int y = dial.top(); y <= dial.bottom(); ++y) {
            for (int xx = dial.left(); xx <= dial.right(); ++xx) {
                warm += warmPixel(image.pixel(xx, y)) ? 1 : 0;
            }
        }
        return warm >= 6;
    }

    // The popover: the app's one window the window manager leaves alone.
    std::optional<xcb_window_t> popover() {
        for (const xcb_window_t w : x.windowsOfInstance("velmo")) {
            if (const auto f = x.frame(w); f && f->viewable && f->overrideRedirect) {
                return w;
            }
        }
        return std::nullopt;
    }
    // A click on the dial; the popover once it has unfurled to its full height. The panel tells
    // the app of a click by an Activate call on the bus: a click that never became one was lost
    // before the app (in the X server or the panel) and is made again, which a user would do; one
    // that did must open the popover. A click is made again only once none of the earlier ones
    // has reached the bus for a while, so that a late one is not undone by the next.
    std::optional<xcb_window_t> openPopover(const QRect& dial) {
        if (!activations.watching() && !activations.start(bus.address())) {
            ADD_FAILURE() << "dbus-monitor did not start monitoring";
            return std::nullopt;
        }
        const int before = activations.count();
        for (int click = 0; click < kClicks && activations.count() == before; ++click) {
            if (!test::clickAt(dial.center())) {
                return std::nullopt;
            }
            test::waitUntil([&] { return activations.count() > before; }, kPassedOn);
        }
        if (activations.count() == before) {
            ADD_FAILURE() << "the panel passed none of " << kClicks << " clicks on to the app";
            return std::nullopt;
        }
        std::optional<xcb_window_t> window;
        const bool open = test::waitUntil(
            [&] {
                window = popover();
                const auto f = window ? x.frame(*window) : std::nullopt;
                return f && f->rect.height() >= popover::PopoverModel::kHeightPlain;
            },
            kDeadline);
        if (!open) {
            // What the app says it made of the clicks, and what the screen showed.
            keep(test::screenImage(),
                 (std::string("panel-no-popover-") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())
                     .c_str());
            ADD_FAILURE() << "the app was told of the click and opened no popover; it says:\n"
                          << test::VelmoProcess::diagnostics(home, {"tray click", "popover:"});
        }
        // The content fades in once the window has its size.
        stillScreen();
        return popover();
    }

    bool watchUntil(const std::function<bool()>& done, int ms = kDeadline) {
        return x.drainUntil(done, ms);
    }
    bool unmapped() { return x.sawUnmap(); }
};

TEST_F(PanelDesktop, TheDialAppearsInThePanelsTrayAtItsRightEnd) {
    // The bare panel, once drawn, shows nothing in its strip but itself.
    ASSERT_TRUE(test::waitUntil([this] { return !findDial().has_value(); }, kDeadline))
        << "the panel shows something before the app runs";
    startApp();
    QImage screen;
    const auto dial = waitForDial();
    ASSERT_TRUE(dial.has_value()) << "no dial in the panel";
    findDial(&screen);
    const QRect strip = panelStrip();
    keep(screen, "panel-dial");
    keep(screen.copy(strip.right() - 4 * strip.height(), 0, 4 * strip.height(), strip.height())
             .scaled(16 * strip.height(), 4 * strip.height()),
         "panel-dial-close-up");

    // In the tray's cell at the panel's right end, a dial's size: not a stray pixel, nor wider
    // than the panel is tall.
    EXPECT_GE(dial->left(), strip.right() - 2 * test::XfcePanel::kSize) << str(*dial);
    EXPECT_GE(dial->width(), 10) << str(*dial);
    EXPECT_GE(dial->height(), 10) << str(*dial);
    EXPECT_LE(dial->width(), strip.height()) << str(*dial);
    EXPECT_LE(dial->height(), strip.height()) << str(*dial);
}

TEST_F(PanelDesktop, AClickOpensThePopoverBelowTheDialAndASecondRollsItUp) {
    startApp();
    const auto dial = waitForDial();
    ASSERT_TRUE(dial.has_value());
    const auto window = openPopover(*dial);
    ASSERT_TRUE(window.has_value()) << "no popover";
    keep(test::screenImage(), "panel-popover-open");

    const auto frame = x.frame(*window);
    ASSERT_TRUE(frame.has_value());
    const auto area = x.workArea();
    ASSERT_TRUE(area.has_value());
    // Right under the panel, below the dial and reaching across under it, wholly on the screen.
    EXPECT_EQ(frame->rect.top(), area->top()) << str(frame->rect);
    EXPECT_GT(frame->rect.top(), dial->bottom()) << str(frame->rect);
    EXPECT_LE(frame->rect.left(), dial->center().x()) << str(frame->rect);
    EXPECT_GE(frame->rect.right(), dial->center().x()) << str(frame->rect);
    EXPECT_TRUE(x.screen().contains(frame->rect)) << str(frame->rect);

    ASSERT_TRUE(x.watch(*window));
    x.events.clear();
    ASSERT_TRUE(test::clickAt(dial->center()));
    ASSERT_TRUE(watchUntil([this] { return unmapped(); })) << "still mapped";
    EXPECT_GT(x.shrinksBeforeUnmap(frame->rect.height()), 0) << "unmapped without rolling up";
    // The click that closed it did not open it again.
    EXPECT_FALSE(test::waitUntil([this] { return popover().has_value(); }, 1500));
}

TEST_F(PanelDesktop, ARightClickShowsTheMenuTheAppExportsInTheDesktopsWords) {
    startApp();
    const auto dial = waitForDial();
    ASSERT_TRUE(dial.has_value());

    // The item the panel's watcher holds, and the menu it exports.
    auto host = bus.connect("panel-desktop-host");
    const QStringList items =
        test::watcherProperty(host, "RegisteredStatusNotifierItems").toStringList();
    ASSERT_EQ(items.size(), 1) << items.join(' ').toStdString();
    const QString service = items.front().section('/', 0, 0);
    const QString menuPath =
        test::itemProperty(host, service, "Menu").value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());
    const QStringList want{
        "Polish Now",  "-", "Restart Panel", "Restart Files", "-", "Open Startup Applications", "-",
        "About Velmo", "-", "Quit Velmo"};
    EXPECT_EQ(test::menuLabels(host, service, menuPath), want);

    // What the panel asks of the menu as it opens it, as the bus carries it.
    QProcess monitor;
    monitor.start("dbus-monitor",
                  {"--address", bus.address(), "interface='com.canonical.dbusmenu'"});
    ASSERT_TRUE(monitor.waitForStarted(5000));
    QByteArray seen;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            seen += monitor.readAllStandardOutput();
            return seen.contains("NameLost");
        },
        5000))
        << "dbus-monitor did not start monitoring";

    const auto before = x.viewableTopLevels();
    ASSERT_TRUE(test::clickAt(dial->center(), 3));
    std::optional<XClient::Frame> menu;
    const bool shown = test::waitUntil(
        [&] {
            seen += monitor.readAllStandardOutput();
            for (const xcb_window_t w : x.viewableTopLevels()) {
                const auto f = x.frame(w);
                if (std::find(before.begin(), before.end(), w) == before.end() && f &&
                    f->rect.height() > 40) {
                    menu = f;
                }
            }
            // The panel asks the app before it shows the menu; it reads the layout again only
            // when the app says it changed.
            return menu.has_value() && seen.contains("member=AboutToShow");
        },
        kDeadline);
    keep(stillScreen(), "panel-menu");
    monitor.terminate();
    monitor.waitForFinished(5000);
    ASSERT_TRUE(shown) << "menu window: " << menu.has_value() << "\n" << seen.toStdString();

    // The panel read the app's own menu and showed it under the dial, on the screen.
    EXPECT_GT(menu->rect.top(), dial->top()) << str(menu->rect);
    EXPECT_LE(menu->rect.left(), dial->center().x()) << str(menu->rect);
    EXPECT_TRUE(x.screen().contains(menu->rect)) << str(menu->rect);
    EXPECT_TRUE(test::xdotool({"key", "Escape"}));
}

// On a composited desktop, with the machine busy enough that the ring is warm: a tap on the ring
// polishes (a gentle tidy without the helper), and the popover holds its outcome in view until
// its own roll-up.
TEST_F(PanelDesktop, WithACompositorATapOnAWarmRingKeepsThePopoverUntilItsRollUp) {
    if (!test::BusyProcessors::canFillTheMachine()) {
        GTEST_SKIP() << "warming the ring needs every processor, and this run may use only some";
    }
    startCompositor();
    test::BusyProcessors busy;
    ASSERT_GT(busy.count(), 0u);
    startApp();
    const auto dial = waitForDial();
    ASSERT_TRUE(dial.has_value());
    // The monitor samples every 2 s while the popover is open: the ring warms meanwhile.
    const auto window = openPopover(*dial);
    ASSERT_TRUE(window.has_value()) << "no popover";
    ASSERT_TRUE(test::waitUntil([&] { return dialIsWarm(*dial); }, kDeadline))
        << "the ring never warmed";
    // The drawn ring follows the monitor with its own ease.
    keep(stillScreen(), "panel-warm-popover");
    const auto open = x.frame(*window);
    ASSERT_TRUE(open.has_value());

    ASSERT_TRUE(x.watch(*window));
    x.events.clear();
    ASSERT_TRUE(test::clickAt(open->rect.topLeft() + kRingCentre));
    // What shows once the outcome has drawn, or once the popover has gone.
    watchUntil([&] { return afterTap(x.events).reachedOutcome || unmapped(); }, kPolishDeadline);
    keep(stillScreen(), "panel-polish-outcome");
    ASSERT_TRUE(watchUntil([this] { return unmapped(); }, kPolishDeadline)) << "never went";

    // In order: the outcome grew the mapped window, then it rolled up, and only then was it
    // unmapped.
    const AfterTap seen = afterTap(x.events);
    EXPECT_TRUE(seen.reachedOutcome) << "unmapped before the outcome showed";
    EXPECT_GT(seen.shrinksAfterOutcome, 0) << "unmapped without its roll-up";
}

// The gear opens the settings window; once the user has minimised it, the gear brings it back.
TEST_F(PanelDesktop, TheGearBringsAMinimisedSettingsWindowBack) {
    startApp();
    const auto dial = waitForDial();
    ASSERT_TRUE(dial.has_value());
    const auto settingsWindow = [this]() -> std::optional<xcb_window_t> {
        for (const xcb_window_t w : x.windowsNamed("Velmo Settings")) {
            if (x.viewable(w) || x.iconic(w)) {
                return w;
            }
        }
        return std::nullopt;
    };
    // The dial's click, then the gear's.
    const auto openSettingsFromTheGear = [&] {
        const auto window = openPopover(*dial);
        const auto frame = window ? x.frame(*window) : std::nullopt;
        return frame && test::clickAt(frame->rect.topLeft() + kGearCentre);
    };

    ASSERT_TRUE(openSettingsFromTheGear()) << "no popover";
    std::optional<xcb_window_t> settings;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            settings = settingsWindow();
            return settings && x.viewable(*settings);
        },
        kDeadline))
        << "the gear opened no settings window";
    EXPECT_TRUE(test::waitUntil([&] { return !popover().has_value(); }, kDeadline));

    ASSERT_TRUE(test::xdotool({"windowminimize", QString::number(*settings)}));
    ASSERT_TRUE(
        test::waitUntil([&] { return x.iconic(*settings) && !x.viewable(*settings); }, kDeadline))
        << "not minimised";
    keep(test::screenImage(), "panel-settings-minimised");

    ASSERT_TRUE(openSettingsFromTheGear()) << "no popover";
    EXPECT_TRUE(
        test::waitUntil([&] { return x.viewable(*settings) && !x.iconic(*settings); }, kDeadline))
        << "the settings window stayed minimised";
    EXPECT_EQ(settingsWindow(), settings) << "a second settings window";
    keep(stillScreen(), "panel-settings-back");
}

} // namespace
