#include "app/PopoverChoreography.h"
#include "app/PopoverWindow.h"
#include "core/NotificationNames.h"
#include "runtime/ManualScheduler.h"
#include "runtime/NotificationCenter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace velmo;
using namespace std::chrono_literals;

namespace {

// A window in memory: its size, whether it shows, and every resize.
struct FakeWindow final : app::PopoverWindow {
    bool shown = false;
    QSize current;
    std::vector<QSize> resizes;
    int opens = 0;
    int closes = 0;
    std::function<void()> closeRequest;
    std::function<void()> hidden;
    QSize limit{1440, 872};
    bool appActive = true;

    bool isShown() const override { return shown; }
    void open(QSize size) override {
        ++opens;
        shown = true;
        current = size;
    }
    void resize(QSize size) override {
        current = size;
        resizes.push_back(size);
    }
    QSize size() const override { return current; }
    QSize maximumSize() const override { return limit; }
    void close() override {
        ++closes;
        shown = false;
    }
    // The toolkit hides it by itself, as it may a popup.
    void hideBehindOurBack() {
        shown = false;
        if (hidden) {
            hidden();
        }
    }
    void setCloseRequestHandler(std::function<void()> h) override { closeRequest = std::move(h); }
    void setHiddenHandler(std::function<void()> h) override { hidden = std::move(h); }
    ActivePopup activePopup() const override {
        return shown ? ActivePopup::thisWindow : ActivePopup::none;
    }
    bool applicationActive() const override { return appActive; }
};

struct PopoverChoreography : ::testing::Test {
    runtime::ManualScheduler sched;
    design::AnimationClock clock{sched};
    runtime::NotificationCenter center{sched};
    FakeWindow window;
    std::vector<std::string> posted;
    int closedCalls = 0;
    std::vector<runtime::Subscription> subs;
    std::vector<std::string> logged;
    app::PopoverChoreography popover{{window, clock, center, nullptr, nullptr,
                                      [this] { ++closedCalls; },
                                      [this](const std::string& line) { logged.push_back(line); }}};

    void SetUp() override {
        for (const auto& name : {core::kVelmoAnimateAppear, core::kVelmoAnimateDismiss}) {
            subs.push_back(
                center.observe(name, [this, name](const std::any&) { posted.push_back(name); }));
        }
    }
    void openTo(double height) {
        popover.open();
        popover.onPopoverSize({270, height});
        sched.advance(1s);
    }
    int countPosted(const std::string& name) const {
        return static_cast<int>(std::count(posted.begin(), posted.end(), name));
    }
};

TEST_F(PopoverChoreography, OpensAsAStripUnfurlsWithAnOvershootThenResizes) {
    popover.open();
    sched.runPending();
    EXPECT_EQ(window.current, QSize(270, 24));
    EXPECT_EQ(posted, std::vector<std::string>{core::kVelmoAnimateAppear});

    popover.onPopoverSize({270, 304});
    int highest = 0;
    for (int ms = 0; ms < 330; ms += 1) {
        sched.advance(1ms);
        highest = std::max(highest, window.current.height());
    }
    EXPECT_NE(window.current.height(), 304); // still moving before 0.34 s
    sched.advance(20ms);
    EXPECT_EQ(window.current, QSize(270, 304));
    EXPECT_GT(highest, 304); // the unfurl's curve overshoots before it settles

    // A later size resizes on the default curve (0.25, 0.1, 0.25, 1) over 0.32 s: quick at
    // first, so half-way through it has gone well over half the way.
    popover.onPopoverSize({270, 240});
    sched.advance(160ms);
    EXPECT_LT(window.current.height(), 304 - 45); // linear would be 272
    sched.advance(40ms);
    EXPECT_NE(window.current.height(), 240);
    sched.advance(140ms);
    EXPECT_EQ(window.current, QSize(270, 240));
}

TEST_F(PopoverChoreography, RollsUpAndClosesAt240Milliseconds) {
    openTo(304);
    popover.toggle(); // a second click on the tray item
    sched.advance(239ms);
    EXPECT_TRUE(window.shown);
    EXPECT_EQ(window.current, QSize(270, 24));
    EXPECT_EQ(closedCalls, 0);
    sched.advance(1ms);
    EXPECT_FALSE(window.shown);
    EXPECT_EQ(closedCalls, 1);
    EXPECT_EQ(countPosted(core::kVelmoAnimateDismiss), 1);
}

TEST_F(PopoverChoreography, ASizeDuringTheRollUpIsIgnored) {
    openTo(304);
    popover.requestClose();
    sched.advance(100ms);
    const int during = window.current.height();
    popover.onPopoverSize({270, 400});
    sched.advance(100ms);
    EXPECT_LE(window.current.height(), during);
    sched.advance(100ms);
    EXPECT_FALSE(window.shown);
}

TEST_F(PopoverChoreography, OverlappingCloseRequestsMakeOneRollUp) {
    openTo(304);
    window.closeRequest(); // a click outside, through the popup's grab
    sched.advance(50ms);
    window.closeRequest(); // Escape
    popover.toggle();      // the tray item again
    center.post(core::kVelmoClosePopover);
    popover.requestClose();
    sched.advance(1s);
    EXPECT_EQ(countPosted(core::kVelmoAnimateDismiss), 1);
    EXPECT_EQ(window.closes, 1);
    EXPECT_EQ(closedCalls, 1);

    // And the next opening works as the first did.
    popover.toggle();
    sched.runPending();
    EXPECT_TRUE(window.shown);
    EXPECT_EQ(window.current, QSize(270, 24));
    EXPECT_EQ(countPosted(core::kVelmoAnimateAppear), 2);
}

TEST_F(PopoverChoreography, SizesAlreadyTargetedUnusableOrTooLarge) {
    openTo(304);
    const auto resizes = window.resizes.size();
    popover.onPopoverSize({270, 304});
    sched.advance(1s);
    EXPECT_EQ(window.resizes.size(), resizes);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const core::PopoverSize bad :
         {core::PopoverSize{nan, 300}, {270, inf}, {0, 300}, {270, -5}}) {
        popover.onPopoverSize(bad);
        sched.advance(1s);
        EXPECT_EQ(window.current, QSize(270, 304));
    }
    popover.onPopoverSize({270, 5000});
    sched.advance(1s);
    EXPECT_EQ(window.current, QSize(270, 872));
}

// Every click does what the last one left it ready to do, whatever the toolkit did to the window
// in between: each case brings the toolkit's hide in at another moment, then clicks. The window
// went, so the popover counts as closed (the tray's tool tip and the sampling go back to rest), the
// click opens it, it unfurls to the size its content asks for and stays.
TEST_F(PopoverChoreography, AfterTheToolkitHidItTheNextClickOpensAPopoverThatStays) {
    struct Case {
        const char* name;
        std::function<void()> before; // what led up to the hide
    };
    const Case cases[] = {
        {"while it unfurled", [&] { popover.open(); }},
        {"once it was open", [&] { openTo(304); }},
        {"early in its roll-up",
         [&] {
             openTo(304);
             popover.toggle();
             sched.advance(20ms);
         }},
        {"late in its roll-up",
         [&] {
             openTo(304);
             popover.toggle();
             sched.advance(200ms);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const int closedBefore = closedCalls;
        window.hideBehindOurBack();
        EXPECT_EQ(closedCalls, closedBefore + 1);
        EXPECT_FALSE(popover.isRollingUp());

        popover.toggle();
        popover.onPopoverSize({270, 240});
        sched.advance(1s);
        EXPECT_TRUE(window.shown) << "the click opened nothing that stayed";
        EXPECT_EQ(window.current, QSize(270, 240));
        EXPECT_EQ(closedCalls, closedBefore + 1);

        popover.toggle(); // closed again for the next case
        sched.advance(1s);
        ASSERT_FALSE(window.shown);
    }
}

// A close the toolkit makes while it counts the application inactive may come from a focus that
// left one of our windows before the popover opened: the toolkit waits a moment for a focus to come
// back, then closes its popups, while the popover's own focus may already be on its way. The
// popover waits to see: its focus comes, it stays; none comes, it rolls up. A click meanwhile, on
// the tray or outside once the focus has come, rolls it up at once.
TEST_F(PopoverChoreography, AToolkitCloseWhileTheAppIsInactiveRollsItUpOnlyIfNoFocusComes) {
    enum class Meanwhile { nothing, trayClick, clickOutside };
    struct Case {
        const char* name;
        bool focusComes;
        Meanwhile meanwhile;
        bool staysOpen;
    };
    for (const Case& c :
         {Case{"its focus comes", true, Meanwhile::nothing, true},
          Case{"no focus comes", false, Meanwhile::nothing, false},
          Case{"a tray click comes first", false, Meanwhile::trayClick, false},
          Case{"its focus, then a click outside", true, Meanwhile::clickOutside, false}}) {
        SCOPED_TRACE(c.name);
        window.appActive = false;
        popover.toggle();
        window.closeRequest();
        window.closeRequest(); // the toolkit asks again while the popup stays
        sched.advance(50ms);
        window.appActive = c.focusComes;
        popover.onPopoverSize({270, 240});
        if (c.meanwhile == Meanwhile::trayClick) {
            popover.toggle();
        } else if (c.meanwhile == Meanwhile::clickOutside) {
            window.closeRequest();
        }
        EXPECT_EQ(popover.isRollingUp(), c.meanwhile != Meanwhile::nothing);
        sched.advance(1s);
        EXPECT_EQ(window.shown, c.staysOpen);
        EXPECT_EQ(countPosted(core::kVelmoAnimateDismiss), c.staysOpen ? 0 : 1);
        EXPECT_FALSE(popover.isRollingUp());
        if (c.staysOpen) {
            EXPECT_EQ(window.current, QSize(270, 240));
            window.closeRequest();
            EXPECT_TRUE(popover.isRollingUp());
            sched.advance(1s);
        }
        ASSERT_FALSE(window.shown);
        posted.clear();
    }
}

// Each tray click leaves one line in the diagnostics log: what the popover did with it and what it
// saw, the toolkit's side (the window's visibility, its popup, whether the app is active) and its
// own (rolling up, unfurling).
TEST_F(PopoverChoreography, EachTrayClickSaysWhatItDidAndWhatItSaw) {
    popover.toggle();
    popover.toggle();
    sched.advance(100ms);
    popover.toggle();
    sched.advance(1s);
    const std::vector<std::string> want{
        "popover: tray click opened it; saw visible=no popup=none app-active=yes rolling-up=no "
        "unfurling=no",
        "popover: tray click asked it to roll up; saw visible=yes popup=this app-active=yes "
        "rolling-up=no unfurling=yes",
        "popover: tray click absorbed during the roll-up; saw visible=yes popup=this "
        "app-active=yes rolling-up=yes unfurling=no",
    };
    EXPECT_EQ(logged, want);
}

} // namespace
