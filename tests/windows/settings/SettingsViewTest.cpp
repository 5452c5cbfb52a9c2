/*
 * Tests for the settings window's view, built through SettingsFixture. makeView opens it on a
 * given tab, notifications posts app-wide messages, and sched is a scheduler whose clock the tests
 * move by hand with runPending and advance. Each test drives the view through posted
 * notifications, synthetic mouse and enter/leave events, or the accessibility layer. It then
 * checks the selected tab, the sidebar pills, the header face, the content bodies and toasts, and
 * what was spoken through the platform's fake announcer. settle() is called before end states are
 * checked and between steps, so each one starts with nothing in motion.
 */
#include "tests/windows/settings/SettingsFixture.h"
#include "windows/settings/SettingsContentArea.h"
#include "windows/settings/SettingsHeader.h"
#include "windows/settings/SettingsSidebar.h"
#include "windows/settings/SettingsTabButton.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QPointer>
#include <QTest>
#include <any>
#include <string>

namespace velmo::windows {
namespace {

using namespace std::chrono_literals;
using core::VelmoSettingsTab;

struct SettingsView : testing::SettingsFixture {
    // Everything the fake announcer was asked to speak, in order; an empty list means the view
    // said nothing.
    std::vector<std::string>& announced = platform.announcerFake.announced;

    // Every tab whose button shows the pill, fully in.
    std::vector<VelmoSettingsTab> pills(const VelmoSettingsView& view) const {
        std::vector<VelmoSettingsTab> out;
        for (auto tab : core::kAllSettingsTabs) {
            // Any presence above zero counts, so a pill that is still fading in or out is listed
            // as well.
            if (view.tabButton(tab).pillPresence() > 0) {
                out.push_back(tab);
            }
        }
        return out;
    }
};

// Only a payload that holds a VelmoSettingsTab moves the selection: a string spelling the tab and
// an integer are ignored. Posting the tab that is already selected switches nothing and says
// nothing.
TEST_F(SettingsView, OnlyATabPayloadSwitchesAndOnlyAChangeIsAnnounced) {
    auto view = makeView(VelmoSettingsTab::general);
    struct Step {
        const char* what;
        std::any payload;
        VelmoSettingsTab expected;
    };
    // Each step's expected tab carries over from the one before: general until the tab payload,
    // then about, which stays when about is posted again.
    const Step steps[] = {
        {"no payload", std::any{}, VelmoSettingsTab::general},
        {"the raw value as a string", std::any(std::string("about")), VelmoSettingsTab::general},
        {"an integer", std::any(5), VelmoSettingsTab::general},
        {"the tab", std::any(VelmoSettingsTab::about), VelmoSettingsTab::about},
        {"the selected tab again", std::any(VelmoSettingsTab::about), VelmoSettingsTab::about},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Posting only queues the message, and runPending delivers it, so the selection is checked
        // after both.
        notifications.post(core::kSwitchVelmoSettingsTab, step.payload);
        sched.runPending();
        EXPECT_EQ(view->selectedTab(), step.expected);
        // The sidebar has moved within the notification's 0.25 s.
        sched.advance(250ms);
        EXPECT_EQ(pills(*view), std::vector<VelmoSettingsTab>{step.expected});
        EXPECT_EQ(view->header().face().tab(), step.expected);
        // Lets every animation finish, so the next step starts from a view at rest.
        settle();
    }
    // Five posts give one announcement, for the single step that changed the tab.
    EXPECT_EQ(announced, std::vector<std::string>{"About settings"});
}

// Opening on a tab shows it at once and completely: its pill at full presence, a single header
// face, a single visible body. Opening is not a change, so nothing is announced.
TEST_F(SettingsView, OpensOnAnyTabWithItsPillHeaderAndBodyAndSaysNothing) {
    for (auto tab : core::kAllSettingsTabs) {
        SCOPED_TRACE(std::string(core::rawValue(tab)));
        auto view = makeView(tab);
        EXPECT_EQ(view->selectedTab(), tab);
        EXPECT_EQ(pills(*view), std::vector<VelmoSettingsTab>{tab});
        EXPECT_DOUBLE_EQ(view->tabButton(tab).pillPresence(), 1.0);
        EXPECT_EQ(view->header().face().tab(), tab);
        EXPECT_EQ(view->header().faceCount(), 1u);
        ASSERT_NE(view->tabContent(), nullptr);
        EXPECT_TRUE(view->tabContent()->isVisible());
        EXPECT_EQ(view->contentArea().bodies().bodyCount(), 1u);
    }
    EXPECT_TRUE(announced.empty());
}

// A click selects and announces at once. The body change runs over 0.28 s, with the outgoing body
// kept but inert and the incoming one sliding up into place.
TEST_F(SettingsView, ASidebarClickReplacesTheBodyUnderItsFadeAndAnnouncesOnce) {
    auto view = makeView(VelmoSettingsTab::general);
    // A QPointer turns null when the old body is deleted, which is how the test sees it go after
    // the fade.
    QPointer<QWidget> general = view->tabContent();
    SettingsTabButton& screen = view->tabButton(VelmoSettingsTab::screen);
    QTest::mouseClick(&screen, Qt::LeftButton, {}, screen.rect().center());
    EXPECT_EQ(view->selectedTab(), VelmoSettingsTab::screen);
    // Spoken on the click itself, before any time has passed.
    EXPECT_EQ(announced, std::vector<std::string>{"Screen settings"});

    // Half-way through the 0.28 s both bodies are there, neither fully shown; the old one no
    // longer takes clicks, and the new one still sits lower than its place.
    sched.advance(140ms);
    EXPECT_EQ(view->contentArea().bodies().bodyCount(), 2u);
    ASSERT_TRUE(general);
    EXPECT_TRUE(general->testAttribute(Qt::WA_TransparentForMouseEvents));
    QWidget* incoming = view->tabContent();
    EXPECT_NE(incoming, general.data());
    // The incoming body starts up to kDrop below its resting place, kPadTop, and has not arrived
    // by 140 ms.
    EXPECT_GT(incoming->y(), SettingsBodyStack::kPadTop);
    EXPECT_LE(incoming->y(), SettingsBodyStack::kPadTop + SettingsBodyStack::kDrop);

    // Once the change ends, the old body is deleted and the new one rests at kPadTop with its fade
    // effect removed.
    settle();
    EXPECT_FALSE(general);
    EXPECT_EQ(view->contentArea().bodies().bodyCount(), 1u);
    EXPECT_EQ(incoming->y(), SettingsBodyStack::kPadTop);
    EXPECT_EQ(incoming->graphicsEffect(), nullptr);
    EXPECT_EQ(view->header().faceCount(), 1u);

    // The selected tab again: nothing moves, nothing is said.
    QTest::mouseClick(&screen, Qt::LeftButton, {}, screen.rect().center());
    EXPECT_EQ(view->tabContent(), incoming);
    EXPECT_EQ(announced.size(), 1u);
}

// Checks the accessibility tree: the tab list is named, and each of its six buttons is named,
// described and marked selectable. Only the selected tab is marked selected and drawn in a medium
// weight.
TEST_F(SettingsView, TabButtonsReadAsTabsOfOneGroup) {
    auto view = makeView(VelmoSettingsTab::notifications);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view->sidebar().tabList());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), "Settings tabs");
    EXPECT_EQ(list->childCount(), 6);

    // Listed in the order of kAllSettingsTabs, so titles[i] belongs to the tab at the same index.
    const char* titles[] = {"General", "Sneaky Apps", "Notifications",
                            "Screen",  "Community",   "About"};
    for (std::size_t i = 0; i < core::kAllSettingsTabs.size(); ++i) {
        const auto tab = core::kAllSettingsTabs[i];
        SCOPED_TRACE(titles[i]);
        QAccessibleInterface* b = QAccessible::queryAccessibleInterface(&view->tabButton(tab));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->role(), QAccessible::Button);
        EXPECT_EQ(b->text(QAccessible::Name), QString(titles[i]) + " tab");
        EXPECT_EQ(b->text(QAccessible::Description),
                  QString("Switches to the ") + titles[i] + " settings");
        EXPECT_TRUE(b->state().selectable);
        EXPECT_EQ(static_cast<bool>(b->state().selected), tab == VelmoSettingsTab::notifications);
        EXPECT_EQ(b->childCount(), 0);
        // The selected title is the only medium one.
        EXPECT_EQ(view->tabButton(tab).titleFont().weight(),
                  tab == VelmoSettingsTab::notifications ? QFont::Medium : QFont::Normal);
    }

    // The pressed tab becomes the selected one for screen readers too.
    QAccessibleInterface* about =
        QAccessible::queryAccessibleInterface(&view->tabButton(VelmoSettingsTab::about));
    // Pressing through the accessibility action interface selects the tab just as a click does.
    about->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view->selectedTab(), VelmoSettingsTab::about);
    EXPECT_TRUE(about->state().selected);

    QAccessibleInterface* brand = QAccessible::queryAccessibleInterface(&view->sidebar().brand());
    EXPECT_EQ(brand->role(), QAccessible::Heading);
    EXPECT_EQ(brand->text(QAccessible::Name), "Velmo");
    // The header title is checked after settle(), when its face shows the newly selected tab.
    settle();
    QAccessibleInterface* title =
        QAccessible::queryAccessibleInterface(&view->header().face().title());
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_EQ(title->text(QAccessible::Name), "About");
}

// Enter and leave events for two neighbouring buttons may arrive in either order. In both, only
// the button entered last stays hovered, and leaving it clears the hovered tab.
TEST_F(SettingsView, MovingStraightToTheNextButtonLeavesOnlyItHovered) {
    auto view = makeView(VelmoSettingsTab::general);
    auto& from = view->tabButton(VelmoSettingsTab::screen);
    auto& to = view->tabButton(VelmoSettingsTab::community);
    auto enter = [](QWidget& w) {
        // The event's positions are local, window and screen points; all three sit inside the
        // button.
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&w, &e);
    };
    auto leave = [](QWidget& w) {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(&w, &e);
    };
    // Whichever event the window system delivers first.
    for (bool leaveFirst : {true, false}) {
        SCOPED_TRACE(leaveFirst ? "leave, then enter" : "enter, then leave");
        enter(from);
        EXPECT_EQ(view->hoveredTab(), VelmoSettingsTab::screen);
        if (leaveFirst) {
            leave(from);
            enter(to);
        } else {
            enter(to);
            leave(from);
        }
        EXPECT_EQ(view->hoveredTab(), VelmoSettingsTab::community);
        for (auto tab : core::kAllSettingsTabs) {
            EXPECT_EQ(view->tabButton(tab).isHovered(), tab == VelmoSettingsTab::community);
        }
        leave(to);
        EXPECT_EQ(view->hoveredTab(), std::nullopt);
    }

    // The hovered selected tab keeps its selected colours; another shows the hover colours.
    enter(view->tabButton(VelmoSettingsTab::general));
    EXPECT_EQ(view->tabButton(VelmoSettingsTab::general).currentColors(),
              SettingsTabButton::colors(true, false, false));
    // Entering another button gives it hover colours and leaves the selected button's colours
    // unchanged.
    enter(from);
    EXPECT_EQ(from.currentColors(), SettingsTabButton::colors(false, true, false));
    EXPECT_EQ(view->tabButton(VelmoSettingsTab::general).currentColors(),
              SettingsTabButton::colors(true, false, false));
}

// A toast of a fixed size, standing in for the startup screen's.
class StandInToast final : public QWidget {
public:
    // Always 320 wide at the given height, so the stacked geometry the test expects follows from
    // the two heights alone.
    StandInToast(QString text, int height) : text_(std::move(text)), height_(height) {}
    QSize sizeHint() const override { return {320, height_}; }
    const QString& text() const { return text_; }

private:
    QString text_;
    int height_;
};

// A stand-in for the startup items' service: the two things its toasts report.
struct StandInStartupService {
    // Both values start empty, so no toast exists until a test sets one.
    explicit StandInStartupService(runtime::Scheduler& s)
        : pendingUndo(s, std::nullopt), helperUnavailable(s, std::nullopt) {}
    runtime::Published<std::optional<std::string>> pendingUndo;
    runtime::Published<std::optional<std::string>> helperUnavailable;
};

// Toasts come from two feeds, the undo first and the helper second, stacked from the top of the
// content area and shown only on the Sneaky Apps tab.
TEST_F(SettingsView, SneakyAppsToastsStackUndoAboveHelperAndOnlyOnTheirTab) {
    StandInStartupService service(sched);
    int toastsMade = 0;
    // Each factory counts the toasts it makes, so the test can tell a kept toast from a rebuilt
    // one.
    auto toastOf = [&toastsMade](int height) {
        return [&toastsMade, height](const std::string& text) {
            ++toastsMade;
            return std::make_unique<StandInToast>(QString::fromStdString(text), height);
        };
    };
    // The feed order fixes the slot order: slot 0 is the undo toast, slot 1 the helper toast.
    sneakyApps.toasts = {toastFeed(service.pendingUndo, toastOf(48)),
                         toastFeed(service.helperUnavailable, toastOf(60))};
    int bodiesMade = 0;
    sneakyApps.makeBody = [&bodiesMade] {
        ++bodiesMade;
        return std::make_unique<QWidget>();
    };
    // Set before the view exists, so both toasts are already there when it opens.
    service.pendingUndo.set("Paused Dropbox");
    service.helperUnavailable.set("Approve Velmo's helper");
    auto view = makeView(VelmoSettingsTab::sneakyApps);
    EXPECT_EQ(bodiesMade, 1);
    auto toasts = view->contentArea().toasts().toasts();
    ASSERT_EQ(toasts.size(), 2u);
    ASSERT_NE(toasts[0], nullptr);
    ASSERT_NE(toasts[1], nullptr);
    // Centres the 320-wide toast; for instance, a 400-wide area gives x = 40.
    const int x = (view->contentArea().width() - 320) / 2;
    auto expectStacked = [&] {
        EXPECT_TRUE(toasts[0]->isVisible());
        EXPECT_TRUE(toasts[1]->isVisible());
        // The first toast sits 14 from the top; the second at 14 + 48 + 10 = 72.
        EXPECT_EQ(toasts[0]->geometry(), QRect(x, 14, 320, 48));
        // Undo on top, the helper toast 10 points under it.
        EXPECT_EQ(toasts[1]->geometry(), QRect(x, 14 + 48 + 10, 320, 60));
    };
    expectStacked();

    // Leaving the tab hides the toasts but keeps the same widgets, and leaves the service's value
    // untouched.
    view->selectTab(VelmoSettingsTab::general);
    settle();
    EXPECT_FALSE(toasts[0]->isVisible());
    EXPECT_FALSE(toasts[1]->isVisible());
    EXPECT_EQ(service.pendingUndo.get(), "Paused Dropbox");
    EXPECT_EQ(view->contentArea().toasts().toasts(), toasts);

    view->selectTab(VelmoSettingsTab::sneakyApps);
    // Coming back in from the top edge, fading in.
    sched.advance(100ms);
    // At 100 ms the returning toast is still above its resting y and has a graphics effect for its
    // fade.
    EXPECT_LT(toasts[0]->y(), 14);
    EXPECT_NE(toasts[0]->graphicsEffect(), nullptr);
    settle();
    expectStacked();
    EXPECT_EQ(toasts[0]->graphicsEffect(), nullptr);
    // The body is made again on coming back, while the toasts are reused.
    EXPECT_EQ(bodiesMade, 2);

    // The same value again keeps the toast that shows it.
    EXPECT_EQ(toastsMade, 2);
    // Setting a value equal to the current one makes no new toast.
    service.pendingUndo.set("Paused Dropbox");
    sched.runPending();
    EXPECT_EQ(toastsMade, 2);
    EXPECT_EQ(view->contentArea().toasts().toasts(), toasts);

    // The undo ends: its toast goes and the helper toast moves up into its place.
    QPointer<QWidget> undo = toasts[0];
    // Clearing the value deletes its toast and leaves slot 0 null; the helper toast rises from y
    // 72 to 14.
    service.pendingUndo.set(std::nullopt);
    sched.runPending();
    settle();
    EXPECT_FALSE(undo);
    EXPECT_EQ(toasts[1]->geometry(), QRect(x, 14, 320, 60));
    EXPECT_EQ(view->contentArea().toasts().toasts()[0], nullptr);

    // News from the service while the toast shows: the new toast takes its place at once.
    service.helperUnavailable.set("Approve it again");
    sched.runPending();
    QWidget* news = view->contentArea().toasts().toasts()[1];
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(static_cast<StandInToast*>(news)->text(), "Approve it again");
    EXPECT_EQ(news->geometry(), QRect(x, 14, 320, 60));
    EXPECT_EQ(news->graphicsEffect(), nullptr);
}

// Once the view is destroyed, a switch notification neither reaches it nor announces anything.
TEST_F(SettingsView, ANotificationAfterTheViewIsGoneReachesNothing) {
    auto view = makeView(VelmoSettingsTab::general);
    view.reset();
    notifications.post(core::kSwitchVelmoSettingsTab, VelmoSettingsTab::about);
    sched.runPending();
    EXPECT_TRUE(announced.empty());
}

} // namespace
} // namespace velmo::windows
