/*
 * Drives the settings view over the fixture's fake platform and checks which sections and rows
 * each tab shows. It also covers how the helper row tracks install status, whether About, feedback
 * and update actions reach the shell's fakes, and whether toggles and hotkey changes land in
 * stored settings at once. Further tests check how the view closes up when the build names no
 * addresses, and the maker link's hover animation. Widgets are found by dynamic_cast over every
 * descendant and driven with real mouse clicks. The virtual scheduler is then advanced or run so
 * queued work lands before each check.
 */
#include "design/HotkeyRow.h"
#include "tests/windows/settings/SettingsFixture.h"
#include "windows/settings/SettingsAboutBody.h"
#include "windows/settings/SettingsHelperRow.h"
#include "windows/settings/SettingsSidebar.h"
#include "windows/settings/SettingsText.h"

#include <QAccessible>
#include <QTest>
#include <algorithm>
#include <string>

namespace velmo::windows {
namespace {

using namespace std::chrono_literals;
using core::VelmoSettingsTab;
using design::IconTileKind;
using helperclient::InstallStatus;

// The kit's views carry no meta-object of their own, so findChildren<T> cannot tell them apart.
template <class T> std::vector<T*> childrenOf(const QWidget& w) {
    std::vector<T*> out;
    // Every descendant is visited, not only direct children, so rows nested inside cards are
    // found; the result keeps findChildren's order, which the ordered comparisons below depend on.
    for (auto* child : w.findChildren<QWidget*>()) {
        // A widget of another type casts to nullptr and is skipped.
        if (auto* t = dynamic_cast<T*>(child)) {
            out.push_back(t);
        }
    }
    return out;
}

struct SettingsTabs : testing::SettingsFixture {
    // Section titles as shown, and each row as "label | description", in order.
    struct Texts {
        std::vector<QString> sections;
        std::vector<QString> rows;
    };
    // Sections and rows are gathered as two separate lists, so a test compares each list on its
    // own rather than their interleaving.
    static Texts textsOf(const QWidget& body) {
        Texts t;
        for (auto* title : childrenOf<SettingsSectionTitle>(body)) {
            t.sections.push_back(title->shownText());
        }
        for (auto* row : childrenOf<design::RowLayout>(body)) {
            // A row without a description still yields "Label | ", so an absent description shows
            // as an empty tail rather than a missing entry.
            t.rows.push_back(row->label() + " | " + row->description().value_or(QString()));
        }
        return t;
    }
    // Returns the first row of type Row whose label matches exactly, or nullptr; tests use the
    // nullptr to tell that a row is hidden.
    template <class Row> static Row* rowLabelled(const QWidget& body, const QString& label) {
        for (auto* row : childrenOf<Row>(body)) {
            if (row->label() == label) {
                return row;
            }
        }
        return nullptr;
    }
    // Presses at the widget's centre with no modifiers; the click is delivered at once, so its
    // effects can be checked on the next line.
    static void click(QWidget& w) { QTest::mouseClick(&w, Qt::LeftButton, {}, w.rect().center()); }
    // Counts exact matches in the fake registry's recorded calls, e.g. how many "unregister" calls
    // the reinstall presses produced.
    int registryCalls(const std::string& call) const {
        const auto& calls = platform.registryFake.calls;
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
};

TEST_F(SettingsTabs, EachTabShowsItsSectionsAndRowsInOrder) {
    struct Case {
        VelmoSettingsTab tab;
        std::vector<QString> sections;
        std::vector<QString> rows;
    };
    // Whole vectors are compared, so an extra, missing or reordered section or row fails the case.
    const Case cases[] = {
        // A machine without haptics, as every Linux one: no "Feedback" section.
        {VelmoSettingsTab::general,
         {"STARTUP", "POLISH", "SHORTCUT"},
         {"Launch at login | Open Velmo when you sign in.",
          "Auto\u2011polish | Polish your computer when memory runs tight.",
          "Quit hidden apps on Polish | Asks background apps to quit too.",
          "Global hotkey | Summon Velmo from any app."}},
        {VelmoSettingsTab::notifications,
         {"NUDGES"},
         {"Gentle nudges | A quiet hint when your computer is full.",
          "Stay quiet during Focus | Silent while a Focus is active."}},
        {VelmoSettingsTab::screen,
         {"EDGE GLOW"},
         {"Soft edge glow | A warm glow once your computer fills up."}},
        {VelmoSettingsTab::community,
         {"TALK TO US"},
         {"Give feedback | Quirks, ideas, wishes, all welcome."}},
        // Not configured for updates: the Updates card holds the log alone.
        {VelmoSettingsTab::about,
         {"HELPER", "UPDATES", "MADE BY"},
         {"Background helper | Not installed yet.", "Diagnostics log | For support requests."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(core::rawValue(c.tab)));
        // Each case builds a fresh view, and the previous one is destroyed as the loop iteration
        // ends.
        auto view = makeView(c.tab);
        const Texts t = textsOf(*view->tabContent());
        EXPECT_EQ(t.sections, c.sections);
        EXPECT_EQ(t.rows, c.rows);
    }
    // Shown in capitals, read as written.
    auto view = makeView(VelmoSettingsTab::screen);
    // at(0) throws if the tab shows no title at all, instead of reading past the end.
    EXPECT_EQ(childrenOf<SettingsSectionTitle>(*view->tabContent()).at(0)->accessibleName(),
              "Edge glow");
}

TEST_F(SettingsTabs, HelperRowFollowsStatusAndInstalling) {
    struct Case {
        InstallStatus status;
        bool installing;
        std::string icon;
        IconTileKind kind;
        QString description;
        QString button;
    };
    const QString running = "Running. Press Reinstall if Velmo is having trouble removing or "
                            "pausing system items.";
    // Installing overrides every status with the same description and button. Only an enabled
    // helper that is not installing gets the positive seal icon. An unknown code, negative ones
    // included, is printed in parentheses.
    const Case cases[] = {
        {InstallStatus::enabled(), false, "checkmark.seal", IconTileKind::positive, running,
         "Reinstall"},
        {InstallStatus::enabled(), true, "wrench.and.screwdriver", IconTileKind::warm,
         "Setting up the helper\u2026", "Reinstalling\u2026"},
        {InstallStatus::notRegistered(), false, "wrench.and.screwdriver", IconTileKind::warm,
         "Not installed yet.", "Reinstall"},
        {InstallStatus::notRegistered(), true, "wrench.and.screwdriver", IconTileKind::warm,
         "Setting up the helper\u2026", "Reinstalling\u2026"},
        {InstallStatus::requiresApproval(), false, "wrench.and.screwdriver", IconTileKind::warm,
         "Approve Velmo's helper.", "Reinstall"},
        {InstallStatus::notFound(), false, "wrench.and.screwdriver", IconTileKind::warm,
         "Helper bundle missing. Try Reinstall.", "Reinstall"},
        {InstallStatus::unknown(7), false, "wrench.and.screwdriver", IconTileKind::warm,
         "Status unknown (7).", "Reinstall"},
        {InstallStatus::unknown(-3), false, "wrench.and.screwdriver", IconTileKind::warm,
         "Status unknown (-3).", "Reinstall"},
        {InstallStatus::unknown(-3), true, "wrench.and.screwdriver", IconTileKind::warm,
         "Setting up the helper\u2026", "Reinstalling\u2026"},
    };
    auto view = makeView(VelmoSettingsTab::about);
    auto* about = dynamic_cast<SettingsAboutBody*>(view->tabContent());
    ASSERT_NE(about, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE((c.description + (c.installing ? " (installing)" : "")).toStdString());
        // The pure mapping is checked first, then the same value is compared against what the live
        // About body holds.
        const HelperRowContent content = helperRowContent(c.status, c.installing);
        EXPECT_EQ(content.icon, c.icon);
        EXPECT_EQ(content.kind, c.kind);
        EXPECT_EQ(content.label, "Background helper");
        EXPECT_EQ(content.description, c.description);
        EXPECT_EQ(content.buttonTitle, c.button);

        // The open tab follows the helper's published state.
        helper.status.set(c.status);
        helper.isInstalling.set(c.installing);
        // The view picks up the published values only once pending tasks run.
        sched.runPending();
        EXPECT_EQ(about->helperContent(), content);
        EXPECT_EQ(about->helperRow().description(), c.description);
        EXPECT_EQ(about->helperRow().button().title(), c.button);
    }
}

TEST_F(SettingsTabs, ReinstallRunsOncePerPressAndASecondPressJoinsTheRunningOne) {
    // The fake registry reports the helper as enabled before the view is built, so the row starts
    // on "Reinstall" with the running description.
    platform.registryFake.rawStatus = platform::ServiceRegistry::kEnabled;
    helper.refreshStatus();
    auto view = makeView(VelmoSettingsTab::about);
    auto* about = dynamic_cast<SettingsAboutBody*>(view->tabContent());
    ASSERT_NE(about, nullptr);
    ASSERT_EQ(about->helperRow().button().title(), "Reinstall");

    click(about->helperRow().button());
    // Running pending tasks lets the install start: exactly one unregister is recorded and the row
    // switches to its installing texts.
    sched.runPending();
    EXPECT_EQ(registryCalls("unregister"), 1);
    EXPECT_EQ(about->helperRow().button().title(), "Reinstalling\u2026");
    EXPECT_EQ(about->helperRow().description(), "Setting up the helper\u2026");

    // The warm row's button while the first one runs: it joins, nothing starts twice.
    click(about->helperRow().button());
    // By now the first run has finished, and the press made during it started nothing: still one
    // unregister.
    sched.advance(10s);
    EXPECT_EQ(registryCalls("unregister"), 1);
    EXPECT_FALSE(helper.isInstalling.get());

    click(about->helperRow().button());
    sched.advance(10s);
    // A press after the run has ended starts a fresh one, raising the count to two.
    EXPECT_EQ(registryCalls("unregister"), 2);
}

TEST_F(SettingsTabs, AboutActionsReachTheShell) {
    auto view = makeView(VelmoSettingsTab::about);
    auto* about = dynamic_cast<SettingsAboutBody*>(view->tabContent());
    ASSERT_NE(about, nullptr);
    // The fixture's default updater has no update service, so the About tab offers no updates row.
    EXPECT_EQ(about->updatesRow(), nullptr);

    click(about->diagnosticsRow());
    // The revealed path is the log folder from diagnosticsOptions plus "/diagnostics.log".
    EXPECT_EQ(platform.desktopFake.revealed,
              std::vector<std::string>{dir.file("log") + "/diagnostics.log"});

    click(about->quitButton());
    EXPECT_EQ(terminationRequests, 1);

    ASSERT_NE(about->makerLink(), nullptr);
    click(*about->makerLink());
    EXPECT_EQ(platform.desktopFake.opened, std::vector<std::string>{"https://velmo.invalid/"});
}

TEST_F(SettingsTabs, CheckNowAsksTheUpdaterWhenTheBuildChecks) {
    // Replaced before the view is built, because dependencies() takes the updater by reference
    // when makeView runs; the assignment destroys the unconfigured one.
    updater = makeUpdater(true);
    auto view = makeView(VelmoSettingsTab::about);
    auto* about = dynamic_cast<SettingsAboutBody*>(view->tabContent());
    ASSERT_NE(about, nullptr);
    ASSERT_NE(about->updatesRow(), nullptr);
    EXPECT_EQ(about->updatesRow()->label(), "Check for updates");
    EXPECT_EQ(about->updatesRow()->button().title(), "Check now");
    click(about->updatesRow()->button());
    EXPECT_EQ(platform.updatesFake.checks, 1);
}

TEST_F(SettingsTabs, AToggleIsStoredAtOnceAndARebuiltViewShowsIt) {
    auto view = makeView(VelmoSettingsTab::general);
    auto* row = rowLabelled<design::ToggleRow>(*view->tabContent(), "Launch at login");
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->toggle().isOn());
    // The click writes straight through to AppSettings and the fake defaults under
    // "launchAtLogin", with no event-loop pass needed.
    click(row->toggle());
    // No pass of the loop in between: the store has it already.
    EXPECT_TRUE(settings.launchAtLogin.get());
    EXPECT_EQ(platform.defaultsFake.boolValue("launchAtLogin"), true);

    // The old view goes first, so the rebuilt one can only get its state from the stored setting.
    view.reset();
    view = makeView(VelmoSettingsTab::general);
    row = rowLabelled<design::ToggleRow>(*view->tabContent(), "Launch at login");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->toggle().isOn());

    // A change made elsewhere shows in the open tab.
    settings.edgeGlow.set(true);
    view->selectTab(VelmoSettingsTab::screen);
    settle();
    auto* glow = rowLabelled<design::ToggleRow>(*view->tabContent(), "Soft edge glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_TRUE(glow->toggle().isOn());
    settings.edgeGlow.set(false);
    // The open toggle follows the stored value only after pending tasks run.
    sched.runPending();
    EXPECT_FALSE(glow->toggle().isOn());
}

// The haptic toggle is offered only where a tap can be felt; the stored setting stays either way.
TEST_F(SettingsTabs, TheFeedbackSectionShowsOnlyOnAMachineWithHaptics) {
    // Haptics are unavailable by default, so the row stays hidden while the stored false is kept
    // as is.
    settings.hapticFeedback.set(false);
    auto view = makeView(VelmoSettingsTab::general);
    EXPECT_EQ(rowLabelled<design::ToggleRow>(*view->tabContent(), "Haptic feedback"), nullptr);
    EXPECT_EQ(textsOf(*view->tabContent()).sections.back(), "SHORTCUT");
    EXPECT_FALSE(settings.hapticFeedback.get());
    view.reset();

    // Availability is read when the view is built, so the view must be rebuilt to show the
    // Feedback section.
    platform.hapticsFake.available = true;
    view = makeView(VelmoSettingsTab::general);
    const Texts t = textsOf(*view->tabContent());
    EXPECT_EQ(t.sections, (std::vector<QString>{"STARTUP", "POLISH", "SHORTCUT", "FEEDBACK"}));
    EXPECT_EQ(t.rows.back(), "Haptic feedback | A soft tap on every polish.");
    auto* row = rowLabelled<design::ToggleRow>(*view->tabContent(), "Haptic feedback");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->toggle().isOn()) << "the stored setting, kept while the row was hidden";
    click(row->toggle());
    EXPECT_TRUE(settings.hapticFeedback.get());
    EXPECT_EQ(platform.defaultsFake.boolValue("hapticFeedback"), true);
}

TEST_F(SettingsTabs, TheShortcutRecorderHoldsTheHotKeyAsideAndStoresTheNewCombo) {
    // Registers the stored combination first so the fake holds a grab, which recording is expected
    // to release.
    hotkeys.registerCombo(settings.globalHotkeyCombo.get(), [] {});
    ASSERT_TRUE(platform.hotkeyFake.current.has_value());
    auto view = makeView(VelmoSettingsTab::general);
    auto* row = rowLabelled<design::HotkeyRow>(*view->tabContent(), "Global hotkey");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->combo(), "opt+shift+C");

    // Recording drops the platform's grab, so the combination being replaced is no longer held
    // while the new one is typed.
    row->startRecording();
    EXPECT_FALSE(platform.hotkeyFake.current.has_value());
    // Ctrl+Shift+K is stored as "ctrl+shift+K" in both the settings and the fake defaults.
    row->handleKeyPress(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(settings.globalHotkeyCombo.get(), "ctrl+shift+K");
    EXPECT_EQ(platform.defaultsFake.string("globalHotkeyCombo"), "ctrl+shift+K");
    // Put back under the new combination.
    ASSERT_TRUE(platform.hotkeyFake.current.has_value());
    EXPECT_EQ(platform.hotkeyFake.grabs.back(), platform.hotkeyFake.current);
    // Two grabs in all: the initial registration and the re-grab under the new combination.
    EXPECT_EQ(platform.hotkeyFake.grabs.size(), 2u);
}

TEST_F(SettingsTabs, TheFeedbackRowOpensTheBoard) {
    auto view = makeView(VelmoSettingsTab::community);
    auto* link = rowLabelled<design::ExternalLinkRow>(*view->tabContent(), "Give feedback");
    ASSERT_NE(link, nullptr);
    click(*link);
    EXPECT_EQ(platform.desktopFake.opened,
              std::vector<std::string>{"https://velmo.invalid/feedback"});
}

// A build that names no address offers nothing that would open one: no Community tab (its one
// row is the feedback board's), no maker's link and no title naming the maker; the quit button
// stays.
TEST_F(SettingsTabs, ABuildWithoutAddressesOffersNothingThatWouldOpenOne) {
    // All three addresses are cleared before the view is built, which is when the tabs are chosen.
    links = {};
    auto view = makeView(VelmoSettingsTab::community);
    // Community was asked for but is absent, so the view falls back to General.
    EXPECT_EQ(view->selectedTab(), VelmoSettingsTab::general);
    EXPECT_EQ(view->tabs(), (std::vector<VelmoSettingsTab>{
                                VelmoSettingsTab::general, VelmoSettingsTab::sneakyApps,
                                VelmoSettingsTab::notifications, VelmoSettingsTab::screen,
                                VelmoSettingsTab::about}));
    // The sidebar closes up: About sits right under Screen.
    EXPECT_EQ(view->tabButton(VelmoSettingsTab::about).y(),
              view->tabButton(VelmoSettingsTab::screen).geometry().bottom() + 1 +
                  SettingsSidebar::kTabSpacing);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view->sidebar().tabList());
    ASSERT_NE(list, nullptr);
    // Accessibility reports the same five tabs, so Community is gone from the tab list, not only
    // hidden from view.
    EXPECT_EQ(list->childCount(), 5);

    // A request posted from elsewhere to switch to Community is ignored as well.
    notifications.post(core::kSwitchVelmoSettingsTab, VelmoSettingsTab::community);
    settle();
    EXPECT_EQ(view->selectedTab(), VelmoSettingsTab::general);

    view->selectTab(VelmoSettingsTab::about);
    settle();
    auto* about = dynamic_cast<SettingsAboutBody*>(view->tabContent());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->makerLink(), nullptr);
    // No "MADE BY" section once the maker's address is gone; Helper and Updates remain.
    EXPECT_EQ(textsOf(*about).sections, (std::vector<QString>{"HELPER", "UPDATES"}));
    renderInBothLooks(*view, "settings-about-no-addresses");
    click(about->quitButton());
    EXPECT_EQ(terminationRequests, 1);
    // Nothing was opened by any of the steps above, the quit button included.
    EXPECT_TRUE(platform.desktopFake.opened.empty());
}

TEST_F(SettingsTabs, TheMakerLinkLiftsItsArrowOverAnEaseOutOfAFifthOfASecond) {
    // Built on its own, outside any view, so its animation can be stepped directly on the
    // fixture's scheduler.
    MakerLink link(kit, platform.desktopFake, "https://velmo.invalid/", "velmo.invalid");
    EXPECT_EQ(link.arrowOffset(), QPointF(0, 0));
    EXPECT_EQ(link.nameColor(), link.baseColor());
    link.setHovered(true);
    // 90ms is half of the 180ms run. Under ease-out the offset is already past 0.75, half of its
    // 1.5 rest value, but short of it. It moves equally right and up, hence y = -x.
    sched.advance(90ms);
    // Ease-out: more than half-way at half the time.
    EXPECT_GT(link.arrowOffset().x(), 0.75);
    EXPECT_LT(link.arrowOffset().x(), 1.5);
    EXPECT_DOUBLE_EQ(link.arrowOffset().y(), -link.arrowOffset().x());
    sched.advance(90ms);
    // At 180ms the arrow rests at (1.5, -1.5), the name takes the tint, and the arrow takes
    // tintColor().at(1).
    EXPECT_EQ(link.arrowOffset(), QPointF(1.5, -1.5));
    EXPECT_EQ(link.nameColor(), link.tintColor());
    EXPECT_EQ(link.arrowColor(), link.tintColor().at(1));

    link.setHovered(false);
    // Un-hovering takes the same 180ms back to no offset. The arrow settles on
    // tintColor().at(0.62), not on the base colour.
    sched.advance(180ms);
    EXPECT_EQ(link.arrowOffset(), QPointF(0, 0));
    EXPECT_EQ(link.arrowColor(), link.tintColor().at(0.62));
}

} // namespace
} // namespace velmo::windows
