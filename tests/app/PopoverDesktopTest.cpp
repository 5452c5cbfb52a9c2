// Runs under Xvfb with openbox (the "desktop" label), on Qt's xcb platform: the popover's real
// window, choreography and view over its model on fakes, on the real clock, read back from the
// X server through a connection of the test's own and clicked through xdotool.
#include "app/PopoverChoreography.h"
#include "app/PopoverHost.h"
#include "core/AppSettings.h"
#include "core/ClearState.h"
#include "core/NotificationNames.h"
#include "core/StateKeys.h"
#include "design/CelebrationGlowController.h"
#include "design/EdgeGlowController.h"
#include "design/Kit.h"
#include "design/values/Animation.h"
#include "helperclient/HelperManager.h"
#include "platform/fake/FakeAppearanceSource.h"
#include "platform/fake/FakeAudioProbe.h"
#include "platform/fake/FakeHaptics.h"
#include "platform/fake/FakeHelperConnector.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/fake/FakeServiceRegistry.h"
#include "platform/fake/FakeStatusItemHost.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/XcbCompositor.h"
#include "popover/PopoverModel.h"
#include "popover/PopoverPlacement.h"
#include "popover/views/CelebrationGlowPlayer.h"
#include "popover/views/PopoverView.h"
#include "runtime/NotificationCenter.h"
#include "runtime/UserDefaults.h"
#include "shell/AppQuitter.h"
#include "shell/PolishRoutine.h"
#include "tests/popover/FakePopoverMonitor.h"
#include "tests/popover/PolishFakes.h"
#include "tests/support/CountingScheduler.h"
#include "tests/support/EventLoop.h"
#include "tests/support/XClient.h"
#include "tests/support/XScreen.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

// Readable failures for the geometry compared below (found by argument-dependent lookup).
static void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
}
static void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << "x" << s.height();
}
static void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

using namespace velmo;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDeadline = 10000; // generous: a loaded machine may be slow to draw

long msBetween(Clock::time_point from, Clock::time_point to) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

using test::clickAt;
using test::XClient;

// Sees the keyboard's focus leave an X window of ours as Qt's own connection reads it, just
// before Qt acts on it.
class FocusLeaving final : public QAbstractNativeEventFilter {
public:
    explicit FocusLeaving(xcb_window_t window) : window_(window) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~FocusLeaving() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    FocusLeaving(const FocusLeaving&) = delete;
    FocusLeaving& operator=(const FocusLeaving&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "xcb_generic_event_t") {
            const auto* e = static_cast<const xcb_generic_event_t*>(message);
            if ((e->response_type & 0x7f) == XCB_FOCUS_OUT &&
                reinterpret_cast<const xcb_focus_out_event_t*>(e)->event == window_) {
                seen = true;
            }
        }
        return false;
    }

    bool seen = false;

private:
    xcb_window_t window_;
};

struct PopoverDesktop : ::testing::Test {
    test::CountingScheduler sched;
    runtime::NotificationCenter notifications{sched};
    runtime::MemoryDefaults defaults;
    core::AppSettings settings{defaults, sched};
    std::unique_ptr<core::ClearState> clearState = std::make_unique<core::ClearState>(sched);
    design::AnimationClock clock{sched};
    platform::FakeAppearanceSource look{sched};
    design::Kit kit{clock, look};
    test::FakePopoverMonitor monitor{sched};
    platform::FakeHelperConnector connector{sched};
    platform::FakeServiceRegistry registry;
    platform::FakeProcessRunner runner{sched};
    std::unique_ptr<helperclient::HelperManager> helper =
        std::make_unique<helperclient::HelperManager>(sched, connector, registry, runner,
                                                      helperclient::HelperManagerOptions{});
    platform::FakeAudioProbe audio; // silent
    shell::PolishRoutine routine{{*helper, audio, [this] { monitor.refresh(); }}};
    platform::FakeHaptics haptics;
    test::RecordingCelebration celebration;
    platform::FakeRunningAppRegistry apps{sched};
    shell::AppQuitter quitter{apps};
    test::ScriptedMemory memory;
    test::RecordingSettingsWindow settingsWindow;
    platform::FakeStatusItemHost tray;
    platform::XcbCompositor compositor;
    // The glows as the app has them, for the tests that ask for them; else the recording stand-in
    // plays the celebration and nothing maps.
    std::unique_ptr<platform::QtScreens> screens;
    std::unique_ptr<design::CelebrationGlowController> glow;
    std::unique_ptr<popover::CelebrationGlowPlayer> glowPlayer;
    std::unique_ptr<design::EdgeGlowController> edgeGlow;
    popover::CelebrationPlayer* player = &celebration;

    std::unique_ptr<popover::PopoverModel> model;
    std::unique_ptr<app::PopoverHost> host;
    std::unique_ptr<app::PopoverChoreography> choreography;
    popover::PopoverView* view = nullptr;
    runtime::SubscriptionBag wiring;
    // What the choreography wrote to the diagnostics log, for a failure to show.
    std::string said;
    XClient x;
    QProcess compositorProcess;

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(x.connected());
        // Every helper call succeeds at once.
        connector.autoReply = [](const protocol::Request&) {
            return std::optional{
                std::pair{runtime::Duration(20ms), protocol::HelperReply{0, "ok"}}};
        };
        helper->status.set(helperclient::InstallStatus::enabled());
        defaults.set(core::kHasShownLaunchCeremonyKey, true);
        tray.itemGeometry = QRect(1250, 0, 24, 24); // a panel along the top, the item at its end
    }

    void TearDown() override {
        if (host && host->isShown()) {
            host->close();
        }
        // The window and the view first, then the model; the calm's ceremony and the client,
        // whose sleeps and calls still out end early, finish on the loop before what they lean on
        // goes.
        wiring.clear();
        choreography.reset();
        host.reset();
        model.reset();
        if (edgeGlow) {
            edgeGlow->stop();
        }
        edgeGlow.reset();
        glowPlayer.reset();
        glow.reset();
        screens.reset();
        clearState.reset();
        helper.reset();
        EXPECT_TRUE(test::waitUntil([this] { return sched.idle(); }, kDeadline));
        if (compositorProcess.state() != QProcess::NotRunning) {
            compositorProcess.terminate();
            compositorProcess.waitForFinished(5000);
            test::waitUntil([this] { return !compositor.running(); }, kDeadline);
        }
    }

    // The popover as the app builds it: the host with the view as its content, the choreography
    // driving the host, and the model's size and close requests handed to the choreography.
    void build(double ring) {
        monitor.ringProgress().set(ring);
        model = std::make_unique<popover::PopoverModel>(popover::PopoverModel::Dependencies{
            sched, notifications, clock, monitor, *helper, settings, *clearState, apps, quitter,
            settingsWindow, routine, haptics, *player, memory});
        host = std::make_unique<app::PopoverHost>(tray, compositor,
                                                  [](const char*) { return std::nullopt; });
        auto content = std::make_unique<popover::PopoverView>(kit, *model, host->translucent());
        view = content.get();
        host->setCompositorHandler(
            [v = view](bool translucent) { v->setCompositorRunning(translucent); });
        host->setContent(std::move(content));
        choreography =
            std::make_unique<app::PopoverChoreography>(app::PopoverChoreography::Dependencies{
                *host, clock, notifications, {}, {}, {}, [this](const std::string& line) {
                    said += line + "\n";
                }});
        wiring += notifications.observe(core::kVelmoClosePopover,
                                        [this](const std::any&) { choreography->requestClose(); });
        wiring += notifications.observe<core::PopoverSize>(
            core::kVelmoPopoverSize,
            [this](const core::PopoverSize& size) { choreography->onPopoverSize(size); });
        tray.setActivationHandler([this](bool) { choreography->toggle(); });
    }

    xcb_window_t window() const { return static_cast<xcb_window_t>(host->widget()->winId()); }
    // From now on every resize, map and unmap of the window lands in x.events, none missed. The
    // window may be new: Qt sends what makes it on its own time, and a watch the server gets
    // first finds no window to watch.
    bool watchTheWindow() {
        const xcb_window_t w = window();
        return test::waitUntil([&] { return x.watch(w); }, kDeadline);
    }

    // The tray's click; returns once the window is viewable, its unfurl has played and the
    // content's own fades have ended, and the server has the window where Qt last put it: Qt's
    // requests and the test's reach the server over two connections, in either order.
    bool openFromTray() {
        tray.click();
        return test::waitUntil(
            [this] {
                const auto f = x.frame(window());
                return host->isShown() && !choreography->isUnfurling() && !clock.running() && f &&
                       f->viewable && f->rect == host->widget()->geometry();
            },
            kDeadline);
    }

    // What the host places by, as the test works it out for the tray item it set.
    popover::PlacementInput placementInput() const {
        popover::PlacementInput in;
        in.trayGeometry = tray.itemGeometry;
        in.pointer = QCursor::pos();
        const QScreen* screen = QGuiApplication::screenAt(tray.itemGeometry->center());
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        in.screenGeometry = screen->geometry();
        in.availableGeometry = screen->availableGeometry();
        return in;
    }

    QSize preferredSize() const {
        const auto size = model->preferredPopoverSize();
        return {static_cast<int>(size.width), static_cast<int>(size.height)};
    }

    // Waits, reading the window's events as they come, until `done` holds.
    bool watchUntil(const std::function<bool()>& done, int ms = kDeadline) {
        return x.drainUntil(done, ms);
    }
    bool unmapped() { return x.sawUnmap(); }

    // The celebration glow plays each Polish on an overlay of its own, as in the app.
    void useTheCelebrationGlow() {
        if (!screens) {
            screens = std::make_unique<platform::QtScreens>(sched);
        }
        glow = std::make_unique<design::CelebrationGlowController>(kit, compositor, *screens);
        glowPlayer = std::make_unique<popover::CelebrationGlowPlayer>(*glow);
        player = glowPlayer.get();
    }
    // The edge glow as the setting turns it on: it follows the ring and the calm.
    void turnTheEdgeGlowOn() {
        if (!screens) {
            screens = std::make_unique<platform::QtScreens>(sched);
        }
        edgeGlow = std::make_unique<design::EdgeGlowController>(kit, compositor, *screens, apps);
        edgeGlow->enable(monitor.ringProgress(), clearState->calmIntensity);
    }

    // A tap on the ring of the open popover, whose helper does every job: the outcome shows while
    // the window stays mapped, the celebration's overlay maps meanwhile, and the window rolls up
    // on its own, no sooner than its hold, before it goes.
    // The screen as the outcome shows is saved under `render`, for a person to look at.
    void tapTheRingAndExpectItToStayUntilItsRollUp(const QString& render) {
        ASSERT_TRUE(host->isShown());
        const auto open = x.frame(window());
        ASSERT_TRUE(open.has_value());
        ASSERT_TRUE(watchTheWindow());
        x.events.clear();
        const QPoint centre =
            open->rect.topLeft() + view->mapTo(host->widget(), view->ringFrame().center());
        const auto clicked = Clock::now();
        ASSERT_TRUE(clickAt(centre));

        bool celebrated = false;
        const std::string breathe = "Now, your computer has room to breathe.";
        EXPECT_TRUE(watchUntil([&] {
            celebrated = celebrated || (glow->shown() && !unmapped());
            return celebrated && view->headline().toStdString() == breathe;
        })) << view->headline().toStdString();
        // Kept for a person once the headline's cross-fade has ended and the screen holds still,
        // or as it stands while the glow keeps it moving.
        const QImage still = test::stillImage(test::screenImage, 1500);
        test::saveRender(still.isNull() ? test::screenImage() : still, VELMO_RENDER_DIR, render);
        EXPECT_TRUE(celebrated) << "the celebration's overlay never mapped over the popover";
        EXPECT_FALSE(unmapped()) << "the popover went before its outcome was seen";
        EXPECT_TRUE(x.viewable(window()));

        // The window changes height on its way (a headline of one line or two, the outcome's
        // rows), but only a roll-up takes it below the least height it has open: the roll-up
        // began with the run of shrinking frames that took it there.
        std::optional<Clock::time_point> rollUp;
        const auto leastOpen = static_cast<int>(popover::PopoverModel::kHeightPlain);
        ASSERT_TRUE(watchUntil(
            [&] {
                // Heights from the one it had when clicked.
                std::vector<std::pair<int, Clock::time_point>> frames{
                    {open->rect.height(), clicked}};
                for (const auto& e : x.events) {
                    if (e.kind == XClient::Event::Kind::unmap) {
                        return true; // unmapped with no roll-up: reported below
                    }
                    if (e.kind != XClient::Event::Kind::configure) {
                        continue;
                    }
                    frames.emplace_back(e.rect.height(), e.at);
                    if (e.rect.height() < leastOpen) {
                        auto first = frames.size() - 1;
                        while (first > 1 && frames[first - 1].first < frames[first - 2].first) {
                            --first;
                        }
                        rollUp = frames[first].second;
                        return true;
                    }
                }
                return false;
            },
            15000))
            << "never rolled up";
        ASSERT_TRUE(rollUp.has_value()) << "unmapped without rolling up";
        EXPECT_GE(msBetween(clicked, *rollUp), 5650);
        EXPECT_TRUE(watchUntil([this] { return unmapped(); }));
    }

    void startCompositor() {
        compositorProcess.start("xcompmgr", {});
        ASSERT_TRUE(compositorProcess.waitForStarted(5000));
        ASSERT_TRUE(test::waitUntil([this] { return compositor.running(); }, kDeadline));
    }
    void stopCompositor() {
        compositorProcess.terminate();
        ASSERT_TRUE(compositorProcess.waitForFinished(5000));
        ASSERT_TRUE(test::waitUntil([this] { return !compositor.running(); }, kDeadline));
    }

    // The popover opened from the tray, read back once its inside, clear of the rounded corners,
    // is drawn and holds still; rolled up and gone again after. Both what the window itself holds
    // and what the screen shows of it are judged: a window left unpainted is one flat colour
    // there (a compositor shows it grey, the bare server black). The screen is kept under
    // `render`. Returns the window's inside, or a null image if it was never drawn.
    QImage openReadAndClose(int depth, const QString& render) {
        if (!openFromTray()) {
            ADD_FAILURE() << "never unfurled; the popover says:\n" << said;
            return {};
        }
        const auto frame = x.frame(window());
        if (!frame) {
            ADD_FAILURE() << "no window";
            return {};
        }
        EXPECT_EQ(frame->depth, depth);
        EXPECT_EQ(host->translucent(), depth == 32);
        const int r = app::PopoverHost::kCornerRadius;
        const QRect inside = QRect(QPoint(0, 0), frame->rect.size()).adjusted(r, r, -r, -r);
        const xcb_window_t w = window();
        const QImage own =
            test::stillImage([&] { return test::windowImage(w).copy(inside); }, kDeadline);
        const QRect onScreen = inside.translated(frame->rect.topLeft());
        const QImage shown =
            test::stillImage([&] { return test::screenImage().copy(onScreen); }, kDeadline);
        test::saveRender(test::screenImage().copy(frame->rect.adjusted(-20, -20, 20, 20)),
                         VELMO_RENDER_DIR, render);
        EXPECT_FALSE(own.isNull()) << "the window's own pixels were never drawn";
        EXPECT_FALSE(shown.isNull()) << "the screen never showed the popover drawn";

        tray.click(); // rolls it up
        EXPECT_TRUE(watchUntil([&] { return !x.viewable(w) && !host->isShown(); }));
        return own;
    }
};

// The tray's click maps the strip where the placement function puts it, and it unfurls to the
// size the model asks for, growing away from the panel: under a top panel and over a bottom one.
TEST_F(PopoverDesktop, ATrayClickMapsTheStripWherePlacedAndUnfurlsToThePreferredSize) {
    ASSERT_FALSE(compositor.running());
    build(0.2);
    const QSize preferred = preferredSize();
    ASSERT_EQ(preferred, QSize(270, 240));

    struct Case {
        const char* name;
        QRect item;
    };
    for (const Case& c : {Case{"panel above, item at its right end", QRect(1250, 0, 24, 24)},
                          Case{"panel below, item at its left end", QRect(8, 776, 24, 24)}}) {
        SCOPED_TRACE(c.name);
        tray.itemGeometry = c.item;
        x.drain();
        x.events.clear();
        ASSERT_TRUE(watchTheWindow());
        ASSERT_TRUE(openFromTray());
        x.drain();

        const popover::PlacementInput in = placementInput();
        const QRect strip = popover::placePopover(
                                in, {preferred.width(), app::PopoverChoreography::kCollapsedHeight})
                                .frame;
        const QRect want = popover::placePopover(in, preferred).frame;
        // The size the window had when it was mapped: the last one set before the map.
        std::optional<QRect> atMap;
        for (const auto& e : x.events) {
            if (e.kind == XClient::Event::Kind::map) {
                break;
            }
            atMap = e.rect;
        }
        ASSERT_TRUE(atMap.has_value());
        EXPECT_EQ(atMap->size(), strip.size());
        EXPECT_EQ(atMap->topLeft(), strip.topLeft());

        const auto frame = x.frame(window());
        ASSERT_TRUE(frame.has_value());
        EXPECT_TRUE(frame->viewable);
        EXPECT_EQ(frame->rect, want);
        EXPECT_TRUE(in.availableGeometry.contains(frame->rect));

        tray.click(); // a second click rolls it up
        EXPECT_TRUE(watchUntil([this] { return !x.viewable(window()); }));
        EXPECT_FALSE(host->isShown());
    }
}

// A real click away from the popover: the pointer grab turns it into a close request, which rolls
// the window up before it goes.
TEST_F(PopoverDesktop, AClickOutsideRollsItUpThenUnmapsIt) {
    ASSERT_FALSE(compositor.running());
    build(0.2);
    ASSERT_TRUE(openFromTray());
    const auto open = x.frame(window());
    ASSERT_TRUE(open.has_value());
    ASSERT_EQ(open->rect.height(), preferredSize().height());
    ASSERT_TRUE(watchTheWindow());
    x.events.clear();

    const QPoint away(200, 600);
    ASSERT_FALSE(open->rect.contains(away));
    ASSERT_TRUE(clickAt(away));
    ASSERT_TRUE(watchUntil([this] { return unmapped(); })) << "still mapped";

    // The window got shorter while still mapped, and only shorter; then it went.
    int shrinks = 0;
    int last = open->rect.height();
    for (const auto& e : x.events) {
        if (e.kind == XClient::Event::Kind::unmap) {
            break;
        }
        if (e.kind == XClient::Event::Kind::configure) {
            EXPECT_LE(e.rect.height(), last) << "grew during the roll-up";
            shrinks += e.rect.height() < last ? 1 : 0;
            last = e.rect.height();
        }
    }
    EXPECT_GT(shrinks, 0) << "unmapped without rolling up";
    EXPECT_FALSE(host->isShown());
}

// A Polish from the ring on a warming machine with a helper that does every job: the outcome
// shows, and the popover holds it in view before it rolls up on its own.
TEST_F(PopoverDesktop, ARingClickShowsTheOutcomeAndRollsUpNoSoonerThanItsHold) {
    ASSERT_FALSE(compositor.running());
    // 8 GB used before and 6 GB after: the outcome's "LIGHTER" label grows the window first.
    memory.push(16'000'000'000, 8'000'000'000);
    memory.push(16'000'000'000, 10'000'000'000);
    build(0.6);
    ASSERT_TRUE(openFromTray());
    const auto open = x.frame(window());
    ASSERT_TRUE(open.has_value());
    ASSERT_TRUE(watchTheWindow());
    x.events.clear();

    // The ring's frame on the screen: where the view lies in the window, where the window lies.
    const QRect ring = view->ringFrame();
    const QPoint centre = open->rect.topLeft() + view->mapTo(host->widget(), ring.center());
    const auto clicked = Clock::now();
    ASSERT_TRUE(clickAt(centre));

    const std::string breathe = "Now, your computer has room to breathe.";
    EXPECT_TRUE(watchUntil([&] { return view->headline().toStdString() == breathe; }))
        << view->headline().toStdString();
    // The roll-up's first step: the first time the window is shorter than it just was.
    std::optional<Clock::time_point> rollUp;
    int tallest = 0;
    ASSERT_TRUE(watchUntil(
        [&] {
            int last = open->rect.height();
            for (const auto& e : x.events) {
                if (e.kind != XClient::Event::Kind::configure) {
                    continue;
                }
                if (e.rect.height() < last) {
                    rollUp = e.at;
                    return true;
                }
                last = e.rect.height();
                tallest = std::max(tallest, last);
            }
            return false;
        },
        15000))
        << "never rolled up";
    // The outcome's label and the second line of its sentence had grown the window to the
    // height the model asked for.
    EXPECT_EQ(tallest, static_cast<int>(popover::PopoverModel::kHeightWithLighterLabel) + 16);
    EXPECT_GE(msBetween(clicked, *rollUp), 5650);
    EXPECT_TRUE(watchUntil([this] { return unmapped(); }));
}

// Where a compositor runs, a Polish maps the celebration's overlay over the open popover. The
// overlay is no window the user moved to: the popover keeps its outcome in view and rolls up on
// its own.
TEST_F(PopoverDesktop, WithACompositorTheCelebrationLeavesThePopoverOpenUntilItsRollUp) {
    startCompositor();
    useTheCelebrationGlow();
    memory.push(16'000'000'000, 8'000'000'000);
    memory.push(16'000'000'000, 10'000'000'000);
    build(0.6);
    ASSERT_TRUE(openFromTray());
    tapTheRingAndExpectItToStayUntilItsRollUp("desktop-popover-celebration");
}

// The edge glow maps its overlay when the ring comes near full, here while the popover is open,
// and the celebration maps its own over both: neither closes the popover.
TEST_F(PopoverDesktop, WithACompositorTheEdgeGlowLeavesThePopoverOpenAsItShowsAndOnATap) {
    startCompositor();
    useTheCelebrationGlow();
    turnTheEdgeGlowOn();
    memory.push(16'000'000'000, 8'000'000'000);
    memory.push(16'000'000'000, 10'000'000'000);
    build(0.6);
    ASSERT_TRUE(openFromTray());
    ASSERT_FALSE(edgeGlow->shown());
    ASSERT_TRUE(watchTheWindow());
    x.events.clear();

    monitor.ringProgress().set(0.95);
    ASSERT_TRUE(watchUntil([this] { return edgeGlow->shown(); }));
    // Showing a window closes an open popup inside the show itself, so by now a close would
    // already have started the roll-up.
    EXPECT_FALSE(choreography->isRollingUp()) << "the edge glow closed the popover";
    x.drain();
    EXPECT_FALSE(unmapped()) << "the edge glow closed the popover";
    EXPECT_TRUE(host->isShown());
    EXPECT_TRUE(edgeGlow->shown());

    tapTheRingAndExpectItToStayUntilItsRollUp("desktop-popover-celebration-edge-glow");
}

// The settings window is minimised and the tray clicked at once. The focus has left a window of
// ours, and the toolkit waits a moment for it to come back before it counts the application
// inactive and closes its popups. Here that moment ends while the popover has just opened, its
// own focus already on its way (a first paint or a busy machine holds the loop up): that late
// deactivation is no close of the user's, and the popover unfurls and stays.
TEST_F(PopoverDesktop, AClickJustAfterAnotherWindowOfOursLostTheFocusOpensAPopoverThatStays) {
    ASSERT_FALSE(compositor.running());
    build(0.2);
    QWidget settingsWindow;
    settingsWindow.setWindowTitle("Velmo Settings");
    settingsWindow.resize(320, 200);
    settingsWindow.show();
    settingsWindow.activateWindow();
    ASSERT_TRUE(test::waitUntil(
        [&] { return QGuiApplication::focusWindow() == settingsWindow.windowHandle(); }, kDeadline))
        << "the window manager gave the window no focus";
    ASSERT_TRUE(watchTheWindow());
    x.events.clear();

    FocusLeaving leaving(static_cast<xcb_window_t>(settingsWindow.winId()));
    settingsWindow.showMinimized();
    ASSERT_TRUE(test::waitUntil([&] { return leaving.seen; }, kDeadline)) << "the focus stayed";
    tray.click();
    std::this_thread::sleep_for(300ms); // longer than the toolkit waits for a focus to come back

    EXPECT_TRUE(watchUntil([this] {
        const auto f = x.frame(window());
        return f && f->viewable && f->rect.height() == preferredSize().height();
    })) << "never unfurled; the popover says:\n"
        << said;
    EXPECT_FALSE(watchUntil([this] { return unmapped(); }, 1500))
        << "closed by itself; the popover says:\n"
        << said;
    EXPECT_TRUE(host->isShown());
    EXPECT_FALSE(choreography->isRollingUp());
}

struct Probe {
    const char* corner;
    QPoint inside;  // from the window's top-left, inside the rounded curve
    QPoint outside; // in the corner's square, outside the curve
};

// What lay beneath shows just outside each corner's curve, the popover just inside it. The
// popover opens over a magenta window and the screen is kept under `render`.
void expectCornersCut(PopoverDesktop& t, const char* render) {
    t.build(0.2);
    const QSize size = t.preferredSize();
    t.tray.itemGeometry = QRect(1000, 0, 24, 24); // away from the screen's edge: beneath all round
    const QRect want = popover::placePopover(t.placementInput(), size).frame;
    // Magenta beneath where the popover goes, a colour nothing of the popover's own comes near.
    constexpr QRgb kBeneath = qRgb(255, 0, 255);
    t.x.paintWindow(want.adjusted(-20, -20, 20, 20), 0xff00ff);
    QImage before;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            before = test::screenImage();
            return !before.isNull() &&
                   (before.pixel(want.center()) & 0xffffff) == (kBeneath & 0xffffff);
        },
        kDeadline))
        << "the magenta window never showed";

    ASSERT_TRUE(t.openFromTray());
    const auto frame = t.x.frame(t.window());
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->rect, want);
    const int w = size.width() - 1;
    const int h = size.height() - 1;
    // The corner radius is 12: (6, 6) lies 8.5 from the curve's centre, (1, 1) 15.6.
    const Probe probes[] = {Probe{"top left", {6, 6}, {1, 1}},
                            Probe{"top right", {w - 6, 6}, {w - 1, 1}},
                            Probe{"bottom left", {6, h - 6}, {1, h - 1}},
                            Probe{"bottom right", {w - 6, h - 6}, {w - 1, h - 1}}};
    // The window reaches its full height before a busy X server has shown the last of its
    // paint: judge the screen once every corner's inside has been drawn, or at the deadline.
    QImage after;
    test::waitUntil(
        [&] {
            after = test::screenImage();
            return !after.isNull() &&
                   std::all_of(std::begin(probes), std::end(probes), [&](const Probe& p) {
                       const QPoint in = want.topLeft() + p.inside;
                       return (after.pixel(in) & 0xffffff) != (kBeneath & 0xffffff);
                   });
        },
        kDeadline);
    ASSERT_FALSE(after.isNull());
    test::saveRender(after.copy(want.adjusted(-20, -20, 20, 20)), VELMO_RENDER_DIR, render);

    for (const Probe& p : probes) {
        SCOPED_TRACE(p.corner);
        const QPoint in = want.topLeft() + p.inside;
        const QPoint out = want.topLeft() + p.outside;
        ASSERT_EQ(before.pixel(out) & 0xffffff, kBeneath & 0xffffff);
        EXPECT_EQ(after.pixel(out) & 0xffffff, before.pixel(out) & 0xffffff);
        EXPECT_NE(after.pixel(in) & 0xffffff, before.pixel(in) & 0xffffff);
    }
}

// Without a compositor the window is opaque and its corners are cut.
TEST_F(PopoverDesktop, WithoutACompositorItIsOpaqueWithItsCornersCut) {
    ASSERT_FALSE(compositor.running());
    expectCornersCut(*this, "desktop-popover-opaque");
    EXPECT_FALSE(host->translucent());
}

// With one it is translucent, and its corners are cut all the same: no square of glass round
// the rounded popover.
TEST_F(PopoverDesktop, WithACompositorItIsTranslucentWithItsCornersCut) {
    startCompositor();
    expectCornersCut(*this, "desktop-popover-translucent");
    EXPECT_TRUE(host->translucent());
    const auto frame = x.frame(window());
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->depth, 32); // a visual with an alpha channel
}

// A window's alpha channel is fixed when it is made. The compositor comes or goes while the app
// runs, and then the other way again: each time the popover opens next in a window made anew
// for it, translucent or opaque, with the view's paint in it, and back where it began it shows
// what it showed then.
void expectDrawnAsTheCompositorComesAndGoes(PopoverDesktop& t, bool atFirst) {
    // The pointer away from where the popover opens: a hover would change its headline.
    ASSERT_TRUE(test::xdotool({"mousemove", "200", "600"}));
    t.build(0.2);
    const auto depth = [](bool composited) { return composited ? 32 : 24; };
    const QString render = atFirst ? "desktop-popover-composited-" : "desktop-popover-opaque-";
    const QImage first = t.openReadAndClose(depth(atFirst), render + "1-first");
    ASSERT_FALSE(first.isNull());

    ASSERT_NO_FATAL_FAILURE(atFirst ? t.stopCompositor() : t.startCompositor());
    EXPECT_FALSE(t.openReadAndClose(depth(!atFirst), render + "2-changed").isNull());

    ASSERT_NO_FATAL_FAILURE(atFirst ? t.startCompositor() : t.stopCompositor());
    const QImage back = t.openReadAndClose(depth(atFirst), render + "3-back");
    ASSERT_FALSE(back.isNull());
    EXPECT_TRUE(back == first) << "drawn otherwise than at first: see the renders "
                               << render.toStdString();
}

TEST_F(PopoverDesktop, WhenTheCompositorComesAndGoesTheNextPopoverIsDrawnInAWindowMadeAnew) {
    ASSERT_FALSE(compositor.running());
    expectDrawnAsTheCompositorComesAndGoes(*this, false);
}

TEST_F(PopoverDesktop, WhenTheCompositorGoesAndComesTheNextPopoverIsDrawnInAWindowMadeAnew) {
    ASSERT_NO_FATAL_FAILURE(startCompositor());
    expectDrawnAsTheCompositorComesAndGoes(*this, true);
}

} // namespace
