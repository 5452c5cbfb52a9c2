// Runs under Xvfb with openbox (the "desktop" label): the built app on a private session bus of
// the test's own, so an instance running elsewhere cannot make it step aside, with a home folder
// of its own.
#include "tests/support/EventLoop.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/PrivateRunSkip.h"
#include "tests/support/TempDir.h"
#include "tests/support/TrayHost.h"
#include "tests/support/VelmoProcess.h"
#include "tests/support/XClient.h"
#include "tests/support/XScreen.h"

#include <QImage>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>

using namespace velmo;
using test::saveRender;
using test::screenImage;
using test::velmoWindows;
using test::windowImage;
using test::XClient;

namespace {

constexpr int kDeadline = 15000; // generous: a loaded machine may be slow to start the app

// The window's Motif hints: flags, functions, decorations.
std::vector<std::uint32_t> motifHints(xcb_window_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::vector<std::uint32_t> hints;
    const char* name = "_MOTIF_WM_HINTS";
    auto* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (atom != nullptr) {
        auto* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_ANY, 0, 5), nullptr);
        if (reply != nullptr && reply->format == 32) {
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            hints.assign(v, v + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(c);
    return hints;
}

int luminance(const QColor& c) {
    return (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000;
}

// The band above the app mark holds only the wash, unless the preview bar's labels are there.
bool showsPreviewBar(const QImage& img) {
    int lo = 255;
    int hi = 0;
    for (int y = 8; y < 26; ++y) {
        for (int x = 24; x < img.width() - 24; ++x) {
            const int l = luminance(img.pixelColor(x, y));
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
    }
    return hi - lo > 60;
}

// The problem card's orange tint, down the column right of the card's texts.
bool showsProblemCard(const QImage& img) {
    const int x = img.width() - 28 - 6;
    for (int y = 200; y < img.height() - 80; ++y) {
        const QColor c = img.pixelColor(x, y);
        if (c.red() - c.blue() > 15) {
            return true;
        }
    }
    return false;
}

struct OnboardingWindowDesktop : ::testing::Test {
    test::TempDir home;
    test::PrivateBus bus;
    test::VelmoProcess app{VELMO_EXE};

    void SetUp() override { VELMO_SKIP_WITHOUT_PRIVATE_RUN(); }
    void startApp(bool preview = false) {
        ASSERT_TRUE(bus.started());
        if (preview) {
            app.previewOnboarding();
        }
        ASSERT_TRUE(app.start(home, bus.address()));
    }
    // The one visible "Velmo" window, once what it shows passes `drawn` (its first frames may
    // still be fading in), or the last look at it if that never comes.
    std::optional<QImage> waitForWindow(const std::function<bool(const QImage&)>& drawn,
                                        xcb_window_t* id = nullptr) {
        std::vector<xcb_window_t> windows;
        if (!test::waitUntil(
                [&] {
                    windows = velmoWindows();
                    return !windows.empty();
                },
                kDeadline)) {
            return std::nullopt;
        }
        EXPECT_EQ(windows.size(), 1u);
        if (id != nullptr) {
            *id = windows.front();
        }
        QImage image;
        test::waitUntil(
            [&] {
                image = windowImage(windows.front());
                return drawn(image);
            },
            kDeadline);
        return image;
    }
};

// A build tree is no installation: a new profile opens the "Almost there" screen.
TEST_F(OnboardingWindowDesktop, EmptyDefaultsOpenTheAlmostThereWindow) {
    startApp();
    xcb_window_t id = 0;
    const auto image = waitForWindow(showsProblemCard, &id);
    ASSERT_TRUE(image) << "no visible window titled Velmo";
    ASSERT_FALSE(image->isNull());
    // Decorated, with a close button only: no minimise or maximise, in functions or in
    // decorations (window managers that honour the hints draw no such buttons).
    const auto hints = motifHints(id);
    ASSERT_GE(hints.size(), 3u);
    constexpr std::uint32_t kFunctions = 1, kDecorations = 2, kAll = 1;
    constexpr std::uint32_t kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
    constexpr std::uint32_t kDecorTitle = 8, kDecorMinimize = 32, kDecorMaximize = 64;
    EXPECT_EQ(hints[0] & (kFunctions | kDecorations), kFunctions | kDecorations);
    EXPECT_EQ(hints[1] & (kAll | kFuncMinimize | kFuncMaximize), 0u);
    EXPECT_NE(hints[1] & kFuncClose, 0u);
    EXPECT_EQ(hints[2] & (kAll | kDecorMinimize | kDecorMaximize), 0u);
    EXPECT_NE(hints[2] & kDecorTitle, 0u);
    saveRender(*image, VELMO_RENDER_DIR, "desktop-onboarding-almost-there");
    saveRender(screenImage(), VELMO_RENDER_DIR, "desktop-onboarding-screen");
    EXPECT_EQ(image->size(), QSize(460, 600));
    EXPECT_TRUE(showsProblemCard(*image));
    EXPECT_FALSE(showsPreviewBar(*image));
    EXPECT_TRUE(app.running());
}

// Minimised through the window manager, the window comes back when the tray item asks for it
// (its tip says so: "Setup not finished. Tap to return to onboarding.").
TEST_F(OnboardingWindowDesktop, TheTrayItemBringsAMinimisedWindowBack) {
    test::TrayHost tray(bus);
    startApp();
    xcb_window_t id = 0;
    ASSERT_TRUE(waitForWindow(showsProblemCard, &id)) << "no visible window titled Velmo";
    XClient x;
    ASSERT_TRUE(test::xdotool({"windowminimize", QString::number(id)}));
    ASSERT_TRUE(test::waitUntil([&] { return x.iconic(id) && !x.viewable(id); }, kDeadline))
        << "not minimised";

    ASSERT_TRUE(tray.activate(kDeadline)) << "the item did not answer";
    EXPECT_TRUE(test::waitUntil([&] { return x.viewable(id) && !x.iconic(id); }, kDeadline))
        << "the window stayed minimised";
    EXPECT_EQ(velmoWindows(), std::vector<xcb_window_t>{id}) << "a second window";
    saveRender(screenImage(), VELMO_RENDER_DIR, "desktop-onboarding-back-from-minimised");
    EXPECT_TRUE(app.running());
}

// A quick click on the background (press and release at once, as a tap on a touchpad makes)
// leaves the window where it is; the pointer moving afterwards, no button held, takes nothing
// with it. A drag on the background still moves it, and only while the button is held.
TEST_F(OnboardingWindowDesktop, AQuickClickOnTheBackgroundLeavesItInPlaceAndADragMovesIt) {
    startApp();
    xcb_window_t id = 0;
    ASSERT_TRUE(waitForWindow(showsProblemCard, &id)) << "no visible window titled Velmo";
    XClient x;
    const auto placed = x.frame(id);
    ASSERT_TRUE(placed.has_value());
    const QPoint at = placed->rect.topLeft();
    // Above the app mark: the wash alone, no control.
    const QPoint background = at + QPoint(placed->rect.width() / 2, 16);
    const auto movedFrom = [&](QPoint from) {
        const auto f = x.frame(id);
        return f && f->rect.topLeft() != from;
    };

    ASSERT_TRUE(test::clickAt(background));
    ASSERT_TRUE(test::xdotool({"sleep", "0.3", "mousemove_relative", "--", "40", "30", "sleep",
                               "0.3", "mousemove_relative", "--", "40", "30"}));
    EXPECT_FALSE(test::waitUntil([&] { return movedFrom(at); }, 1500))
        << "the window followed the pointer after a click";
    saveRender(screenImage(), VELMO_RENDER_DIR, "desktop-onboarding-after-quick-click");
    // A window stuck to the pointer lets go at the next click, whatever the test found.
    test::clickAt(background + QPoint(80, 60));
    const auto stays = x.frame(id);
    ASSERT_TRUE(stays.has_value());
    const QPoint before = stays->rect.topLeft();

    const QPoint start = before + QPoint(stays->rect.width() / 2, 16);
    ASSERT_TRUE(test::xdotool({"mousemove",
                               QString::number(start.x()),
                               QString::number(start.y()),
                               "mousedown",
                               "1",
                               "sleep",
                               "0.2",
                               "mousemove_relative",
                               "--",
                               "20",
                               "10",
                               "sleep",
                               "0.2",
                               "mousemove_relative",
                               "--",
                               "40",
                               "20",
                               "sleep",
                               "0.2",
                               "mousemove_relative",
                               "--",
                               "40",
                               "20",
                               "sleep",
                               "0.2",
                               "mouseup",
                               "1"}));
    ASSERT_TRUE(test::waitUntil([&] { return movedFrom(before); }, kDeadline))
        << "a drag on the background did not move the window";
    const auto dragged = x.frame(id);
    ASSERT_TRUE(dragged.has_value());
    const QPoint by = dragged->rect.topLeft() - before;
    // The move starts once the pointer has gone past the drag distance: most of the 100 × 50.
    EXPECT_GE(by.x(), 50);
    EXPECT_GE(by.y(), 25);
    // Released: the pointer moves on alone.
    ASSERT_TRUE(test::xdotool({"mousemove_relative", "--", "-60", "40"}));
    EXPECT_FALSE(test::waitUntil([&] { return movedFrom(dragged->rect.topLeft()); }, 1500))
        << "the window followed the pointer after the drag ended";
    EXPECT_TRUE(app.running());
}

TEST_F(OnboardingWindowDesktop, FinishedOnboardingOpensNoWindow) {
    test::VelmoProcess::finishOnboarding(home);
    test::TrayHost tray(bus);
    startApp();
    // Its launch, which opens any window it opens, is over once it answers from its loop.
    ASSERT_TRUE(tray.appAnswers(kDeadline)) << "the app does not answer";
    EXPECT_TRUE(velmoWindows().empty());
    EXPECT_TRUE(app.running());
}

TEST_F(OnboardingWindowDesktop, ThePreviewOpensTheWindowWithItsBar) {
    test::VelmoProcess::finishOnboarding(home);
    startApp(true);
    const auto image = waitForWindow(showsPreviewBar);
    ASSERT_TRUE(image) << "no visible window titled Velmo";
    saveRender(*image, VELMO_RENDER_DIR, "desktop-onboarding-preview");
    EXPECT_TRUE(showsPreviewBar(*image));
    EXPECT_TRUE(app.running());
}

} // namespace
