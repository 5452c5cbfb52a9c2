// The Sneaky Apps screen and its two toasts over the real startup service (temporary folders,
// fakes, virtual time): the states, the search, the banners' bulk action, the visit date, the
// undo and helper toasts' flows, and their renders in both looks.
#include "startup/views/BulkBanner.h"
#include "startup/views/Paragraph.h"
#include "startup/views/SearchField.h"
#include "startup/views/StartupAppRow.h"
#include "startup/views/StartupAppsCard.h"
#include "startup/views/StartupScreenPieces.h"
#include "startup/views/StartupToasts.h"
#include "tests/startup/views/StartupScreenFixture.h"
#include "tests/support/RunningApps.h"
#include "windows/settings/SettingsContentArea.h"
#include "windows/settings/SettingsToastStack.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <set>

namespace velmo::startup {
namespace {

using design::testing::pixelNear;
using testing::StartupScreenTest;
using testing::titles;
using UndoAction = StartupItemService::UndoAction;
using HelperUnavailable = StartupItemService::HelperUnavailable;

// Every case is published onto the same view in turn, so each case also checks that the children
// the previous state showed are gone. The cases run from a first scan with nothing found yet to a
// filled list with hidden system items.
TEST_F(StartupScreenTest, EachStateShowsOnlyItsChildren) {
    auto view = makeView();
    // search and footnote say whether that child must exist. An empty stateView says the view must
    // have no state view at all; a set one names the state it must show.
    struct Case {
        const char* name;
        std::vector<StartupItem> items;
        bool scanning;
        int hidden;
        StartupAppsView::State state;
        bool search;
        bool footnote;
        std::optional<ScreenStateView::State> stateView;
    };
    // The hidden count alone does not bring the footnote. In the first two cases hidden is 3 but
    // nothing is listed, and no footnote is expected. Only the last case, a list with hidden 1,
    // expects one.
    const std::vector<Case> cases{
        {"scanning, nothing yet",
         {},
         true,
         3,
         StartupAppsView::State::scanning,
         false,
         false,
         ScreenStateView::State::scanning},
        {"nothing found",
         {},
         false,
         3,
         StartupAppsView::State::empty,
         false,
         false,
         ScreenStateView::State::empty},
        // A rescan never blanks a filled list.
        {"rescan over a list",
         {item("a")},
         true,
         0,
         StartupAppsView::State::list,
         true,
         false,
         std::nullopt},
        {"list with system items",
         {item("a")},
         false,
         1,
         StartupAppsView::State::list,
         true,
         true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.items, c.scanning, c.hidden);
        EXPECT_EQ(view->state(), c.state);
        EXPECT_EQ(view->searchField() != nullptr, c.search);
        EXPECT_EQ(view->footnote() != nullptr, c.footnote);
        // An assert rather than an expect, since the next lines dereference stateView() whenever a
        // state is expected.
        ASSERT_EQ(view->stateView() != nullptr, c.stateView.has_value());
        if (c.stateView) {
            EXPECT_EQ(view->stateView()->state(), *c.stateView);
        }
    }
    // The last case stays published, so the footnote must carry the wording for one hidden item.
    // When the footnote is missing, the comparison falls back to an empty QString, so the check
    // fails instead of dereferencing null.
    EXPECT_EQ(view->footnote() ? view->footnote()->paragraph().text() : QString(),
              hiddenSystemFootnote(1));
}

TEST_F(StartupScreenTest, SectionsBannersAndSearch) {
    auto view = makeView();
    // Six items and two hidden system items. The three updater() rows share the description that
    // updater() sets, and heavy() and leftover() each feed their own section.
    publish({heavy("Heavy"), leftover("Gone"), updater("Upd"), updater("Upd2"), updater("Upd3"),
             item("Plain")},
            false, 2);
    // Only the first header carries the sort hint, and the sections come in this fixed order
    // whatever order the items were published in.
    EXPECT_EQ(titles(*view),
              (std::vector<QString>{"Worth a look +hint", "Leftover · safe to remove",
                                    "Light footprint · no action needed"}));
    // The leftover banner comes before the updaters' banner. Each title counts its own kind: one
    // leftover, and the three updater() items.
    ASSERT_EQ(view->banners().size(), 2u);
    EXPECT_EQ(view->banners()[0]->kind(), BulkBanner::Kind::leftover);
    EXPECT_EQ(view->banners()[0]->title().paragraph().text(), "1 leftover app");
    EXPECT_EQ(view->banners()[1]->title().paragraph().text(), "3 updaters running");
    // The same countLabel(6, 1) is expected again after the filter below: the label shows the
    // totals, not the matches.
    EXPECT_EQ(view->searchField()->countText(), countLabel(6, 1));

    // Spaces only filter nothing and keep the banners.
    view->searchField()->editor().setText(QStringLiteral("   "));
    // Without pump the text change has not reached the view's regrouping yet, and the old children
    // would still be counted.
    pump();
    EXPECT_EQ(view->banners().size(), 2u);
    EXPECT_EQ(view->sectionHeaders().size(), 3u);

    // Capitals match, banners go while searching, the counts stay the totals.
    view->searchField()->editor().setText(QStringLiteral("PLAIN"));
    pump();
    EXPECT_TRUE(view->banners().empty());
    EXPECT_EQ(titles(*view), (std::vector<QString>{"Light footprint · no action needed +hint"}));
    EXPECT_EQ(view->searchField()->countText(), countLabel(6, 1));

    // Nothing matches: the no-match state between the search row and the footnote.
    view->searchField()->editor().setText(QStringLiteral("zzz"));
    // "zzz" matches none of the six names or descriptions, so no cards are left. The search row
    // stays so the text can be edited back.
    pump();
    ASSERT_NE(view->stateView(), nullptr);
    EXPECT_EQ(view->stateView()->state(), ScreenStateView::State::noMatch);
    EXPECT_TRUE(view->cards().empty());
    EXPECT_NE(view->footnote(), nullptr);
    EXPECT_NE(view->searchField(), nullptr);
}

// Republishing with one more item must reuse the card and row widgets, which is why they are
// compared by pointer and not by contents.
TEST_F(StartupScreenTest, RowsKeepTheirStateAcrossARepublish) {
    auto view = makeView();
    publish({item("a"), item("b")});
    ASSERT_EQ(view->cards().size(), 1u);
    StartupAppsCard* card = view->cards()[0];
    StartupAppRow* rowA = card->row("a");
    ASSERT_NE(rowA, nullptr);
    publish({item("a"), item("b"), item("c")});
    ASSERT_EQ(view->cards().size(), 1u);
    EXPECT_EQ(view->cards()[0], card);
    EXPECT_EQ(card->row("a"), rowA);
    // Hairlines only separate rows, so three rows give two.
    EXPECT_EQ(card->hairlineCount(), 2);
}

// Disable and Enable change a row in place: the focus stays on that row's new button and the
// page stays where it was, so the next click lands on the same entry and not on the next row's
// button, scrolled under the pointer.
TEST_F(StartupScreenTest, ARowsChangeKeepsItsFocusAndThePage) {
    // Nine entries make the list taller than the 320-pixel-high area, so the area has room to
    // scroll both ways.
    for (const char* id : {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}) {
        root.write(std::string("home/.config/autostart/") + id + ".desktop",
                   test::desktopEntry(id, "/bin/true"));
    }
    // In the settings window's own scroll area.
    windows::SettingsContentArea area(kit, {});
    // Ownership moves to the area through showBody's unique_ptr. The raw view pointer stays valid
    // as long as the area lives.
    auto* view = makeView().release();
    area.showBody(std::unique_ptr<QWidget>(view), std::nullopt);
    area.resize(560, 320);
    area.show();
    QApplication::setActiveWindow(&area);
    const auto update = [this] { pumpAndLayOut(); };
    update();
    ASSERT_EQ(view->cards().size(), 1u);
    StartupAppRow* row = view->cards()[0]->row("a5");
    ASSERT_NE(row, nullptr);
    // With a5's Quit inactive, the next button the focus could pass to sits in the next row, below
    // the bottom edge.
    ASSERT_FALSE(row->quitButton()->isActive()) << "the next focusable button is the next row's";

    // The row's button just above the bottom edge, the next row's below it.
    QScrollBar& bar = *area.scrollArea().verticalScrollBar();
    const QWidget& button = row->primaryButton();
    // The bottom of a5's primary button, in the coordinates of the area's bodies widget, which is
    // what the scroll bar value is measured against.
    const int bottom = button.mapTo(&area.bodies(), QPoint(0, button.height())).y();
    // The view shows content from the bar's value to value plus the viewport height, so this
    // leaves the button's bottom 4 pixels above the viewport's bottom edge. For example, bottom
    // 500 and viewport 300 give value 204, and the view shows 204 to 504.
    bar.setValue(bottom - area.scrollArea().viewport()->height() + 4);
    const int scrolled = bar.value();
    // The value must lie strictly between 0 and the maximum, so that a scroll in either direction
    // would change it and be caught.
    ASSERT_GT(scrolled, 0);
    ASSERT_LT(scrolled, bar.maximum());
    row->primaryButton().setFocus(Qt::MouseFocusReason);
    // Skipping is the only way forward where the platform gives no focus, since every later check
    // compares focus.
    if (!row->primaryButton().hasFocus()) {
        GTEST_SKIP() << "the offscreen platform gave no focus";
    }

    // The row's request methods are called directly, not through a click, so only the change of
    // state can move the focus. The row must be the same object afterwards and still own the focus
    // on its new button.
    const auto press = [&](bool enable) {
        if (enable) {
            row->requestEnable();
        } else {
            row->requestDisable();
        }
        update();
        ASSERT_EQ(view->cards()[0]->row("a5"), row);
        EXPECT_EQ(row->item().isEnabled, enable);
        EXPECT_EQ(QApplication::focusWidget(), &row->primaryButton());
        EXPECT_EQ(bar.value(), scrolled);
    };
    press(false);
    EXPECT_NE(dynamic_cast<EnableButton*>(&row->primaryButton()), nullptr);
    // Disabling renames the entry with the .velmo-disabled suffix, and enabling brings back the
    // plain name.
    EXPECT_TRUE(
        std::filesystem::exists(root.file("home/.config/autostart/a5.desktop.velmo-disabled")));
    press(true);
    EXPECT_NE(dynamic_cast<DisableButton*>(&row->primaryButton()), nullptr);
    EXPECT_TRUE(std::filesystem::exists(root.file("home/.config/autostart/a5.desktop")));

    // Quit turns deaf once its app has gone: the focus moves to the row's other button.
    platform::FakeProcessSource::Record process;
    // A fake process with pid 90 and a running app named a5 let the next scan find a5 running,
    // which makes its Quit button active.
    process.stat.pid = 90;
    rig.processes.processes[90] = process;
    rig.registry.apps = {velmo::test::runningApp(90, "a5", "A5")};
    service().startScan();
    update();
    ASSERT_TRUE(row->quitButton()->isActive());
    row->quitButton()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(row->quitButton()->hasFocus());
    // Emptying both fakes and rescanning finds a5 gone. The focused Quit turns inactive and must
    // hand the focus to its own row's primary button, without touching the scroll bar.
    rig.registry.apps.clear();
    rig.processes.processes.clear();
    service().startScan();
    update();
    EXPECT_FALSE(row->quitButton()->isActive());
    EXPECT_EQ(QApplication::focusWidget(), &row->primaryButton());
    EXPECT_EQ(bar.value(), scrolled);
}

// The banner's single button removes x and y together. A bulk removal leaves no pending undo.
TEST_F(StartupScreenTest, RemoveAllTakesEveryLeftoverWithoutUndo) {
    auto view = makeView();
    publish({leftover("x"), item("keep"), leftover("y")});
    ASSERT_EQ(view->banners().size(), 1u);
    ASSERT_EQ(view->banners()[0]->buttons().size(), 1u);
    view->banners()[0]->buttons()[0]->accessiblePress();
    EXPECT_EQ(rig.ids(), std::vector<std::string>{"keep"});
    EXPECT_FALSE(service().pendingUndo.get().has_value());

    // With no leftovers it does nothing.
    view->removeAllLeftovers();
    // removeAllLeftovers with nothing left is a no-op on disk. runPending lets the now-empty
    // banner leave the view.
    EXPECT_EQ(rig.ids(), std::vector<std::string>{"keep"});
    rig.sched.runPending();
    EXPECT_TRUE(view->banners().empty());
}

// The last row of a section leaves as any removed row does: its card stays until it has gone.
TEST_F(StartupScreenTest, TheLastRowOfASectionFadesBeforeItsCardGoes) {
    // Gone's program path does not exist under the temporary root, which makes it a leftover. Keep
    // runs /bin/true and stays light.
    root.write("home/.config/autostart/gone.desktop",
               test::desktopEntry("Gone", root.file("opt/gone/run")));
    root.write("home/.config/autostart/keep.desktop", test::desktopEntry("Keep", "/bin/true"));
    auto view = makeView();
    rig.scan();
    pump();
    // The leftover card comes first, as in the sections' fixed order.
    ASSERT_EQ(view->cards().size(), 2u);
    StartupAppsCard* leftovers = view->cards()[0];
    // A QPointer turns null once the row is deleted, so the test can watch the deletion without
    // holding a dangling pointer.
    const QPointer<StartupAppRow> row = leftovers->row("gone");
    ASSERT_TRUE(row);
    row->requestRemove();
    rig.sched.runPending(); // the service's optimistic change reaches the screen
    // The headers already show the new grouping while the row and its card remain, so the row can
    // fade out where it stood.
    EXPECT_EQ(titles(*view), std::vector<QString>{"Light footprint · no action needed +hint"});
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isVisibleTo(view.get()));
    EXPECT_EQ(view->cards().size(), 2u);
    // This is the fixture's own scheduler, not the rig's. 110 ms into the fade the opacity is
    // already under half.
    sched.advance(std::chrono::milliseconds(110));
    ASSERT_TRUE(row);
    EXPECT_LT(row->rowOpacity(), 0.5);
    pump();
    // The row is freed with a deferred delete, so posted deletions must be flushed before its
    // QPointer can go null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(row.isNull());
    ASSERT_EQ(view->cards().size(), 1u);
    EXPECT_TRUE(view->cards()[0]->row("keep"));
    // The removal renames the entry with the .velmo-removed suffix instead of deleting it.
    EXPECT_TRUE(
        std::filesystem::exists(root.file("home/.config/autostart/gone.desktop.velmo-removed")));
    // With the row gone no animation is left, so the clock has stopped.
    EXPECT_FALSE(clock.running());
}

// Names are shown and spoken as they are; only the toasts' own words are this platform's.
TEST_F(StartupScreenTest, ToastsKeepNamesAsTheyAre) {
    // The message and the hint wrap the name unchanged inside the platform's wording.
    const HelperUnavailable approve{"Mac Dock", testing::fixtureNow(),
                                    HelperUnavailable::Reason::notApproved, 1};
    HelperUnavailableToast helper(kit, rig.sched, service(), announcer, approve);
    EXPECT_EQ(helper.message().accessibleName(), "Approve Velmo's helper to remove Mac Dock");
    EXPECT_EQ(helper.button().accessibleHint(), "Approve Velmo's helper to remove Mac Dock");
    const UndoAction removal{
        UndoAction::Kind::removed,      "dock", "Mac Dock", testing::fixtureNow(),
        std::string("/x/dock.desktop"), false,  2};
    UndoToastView undo(kit, rig.sched, service(), announcer, removal);
    EXPECT_EQ(undo.message().accessibleName(), "Removed Mac Dock");
    EXPECT_EQ(undo.button().accessibleName(), "Undo removed Mac Dock");
    undo.show();
    // The announcement happens on show, not on construction, and names the six-second window.
    EXPECT_EQ(announcer.announced.back(), "Removed Mac Dock. Six seconds to undo.");
}

// An undo the helper could not make: said as such, with the one remedy left.
TEST_F(StartupScreenTest, AFailedUndoSaysTheEntryStaysRemoved) {
    HelperUnavailable failed{"Notes", testing::fixtureNow(),
                             HelperUnavailable::Reason::notResponding, 5};
    // Setting undoing turns the wording from removing into restoring; the remedy button keeps its
    // Reinstall label.
    failed.undoing = true;
    HelperUnavailableToast toast(kit, rig.sched, service(), announcer, failed);
    EXPECT_EQ(toast.message().accessibleName(), "Helper isn't responding. Couldn't restore Notes");
    EXPECT_EQ(toast.button().label(), "Reinstall");
    EXPECT_EQ(toast.button().accessibleHint(), "Rebuilds the helper.");
    toast.show();
    EXPECT_EQ(announcer.announced.back(),
              "Helper isn't responding. Couldn't restore Notes. Press Reinstall to rebuild the "
              "helper.");
}

// The view is released into the window's layout, so the window owns it. The wall clock is set
// before showing so that any date written can be compared.
TEST_F(StartupScreenTest, AppearingScansAndLeavingDatesTheVisit) {
    QWidget window;
    window.setLayout(new QVBoxLayout);
    auto* view = makeView().release();
    window.layout()->addWidget(view);
    rig.sched.setWallNow(testing::fixtureNow());
    window.show();
    // The scan starts on show, while the visit date is only written when the view leaves.
    EXPECT_TRUE(service().isScanning.get()) << "the scan starts on appear";
    EXPECT_FALSE(rig.defaults.date(kLastSneakyVisitAtKey).has_value()) << "not on appear";
    pump();

    rig.sched.setWallNow(testing::fixtureNow() + std::chrono::hours(1));
    // Hiding writes the wall time at that moment, one hour on, not the time the view appeared.
    view->hide(); // a tab switch
    ASSERT_TRUE(rig.defaults.date(kLastSneakyVisitAtKey).has_value());
    EXPECT_EQ(*rig.defaults.date(kLastSneakyVisitAtKey),
              testing::fixtureNow() + std::chrono::hours(1));

    // Back again: a new scan; destroyed while shown: the visit is dated again.
    view->show();
    EXPECT_TRUE(service().isScanning.get());
    pump();
    rig.sched.setWallNow(testing::fixtureNow() + std::chrono::hours(2));
    // Deleting the view while it is shown counts as leaving too, and overwrites the date with the
    // two-hour time.
    delete view;
    EXPECT_EQ(*rig.defaults.date(kLastSneakyVisitAtKey),
              testing::fixtureNow() + std::chrono::hours(2));
}

// A pause undo carries no entry path, unlike a removal's. The serial lets different undos of the
// same entry be told apart.
UndoAction pauseOf(const std::string& id, std::uint64_t serial) {
    return {
        UndoAction::Kind::paused, id, "Notes", testing::fixtureNow(), std::nullopt, false, serial};
}

// The countdown runs only while the toast is shown, and each show starts it again from six
// seconds.
TEST_F(StartupScreenTest, UndoToastCountsDownOnlyWhileShown) {
    const UndoAction action = pauseOf("notes", 7);
    service().pendingUndo.set(action);
    UndoToastView toast(kit, rig.sched, service(), announcer, action);
    EXPECT_EQ(toast.message().accessibleName(), "Paused Notes");
    EXPECT_EQ(toast.button().accessibleName(), "Undo paused Notes");
    EXPECT_EQ(toast.button().label(), "Undo");

    // Hidden, nothing counts.
    rig.sched.advance(std::chrono::seconds(10));
    EXPECT_EQ(service().pendingUndo.get(), action);
    EXPECT_TRUE(announcer.announced.empty());

    toast.show();
    EXPECT_EQ(announcer.announced, std::vector<std::string>{"Paused Notes. Six seconds to undo."});
    // Three seconds shown and then hidden: the ten seconds that follow do not expire the undo.
    rig.sched.advance(std::chrono::seconds(3));
    toast.hide(); // another tab: the window stops
    rig.sched.advance(std::chrono::seconds(10));
    EXPECT_EQ(service().pendingUndo.get(), action);

    toast.show(); // back: a fresh six seconds
    // After the second show, 5.9 s still leaves the undo pending, and 200 ms more makes 6.1 s,
    // which clears it.
    rig.sched.advance(std::chrono::milliseconds(5900));
    EXPECT_EQ(service().pendingUndo.get(), action);
    rig.sched.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(service().pendingUndo.get().has_value());
    // runPending lets the ring catch up with the expiry before its progress is read.
    rig.sched.runPending();
    EXPECT_NEAR(toast.ring().progress(), 0.0, 1e-9);
}

TEST_F(StartupScreenTest, UndoOfARemovalNeverCommitsIt) {
    // A removed entry set aside, its undo pending.
    const std::string entry = root.write("home/.config/autostart/notes.desktop",
                                         test::desktopEntry("Notes", "/usr/bin/notes"));
    rig.scan();
    ASSERT_EQ(rig.ids().size(), 1u);
    const StartupItem notes = service().items.get()[0];
    // The entry file is set aside, not yet removed. Settling 50 ms lets the service publish the
    // pending undo.
    service().remove(notes, true);
    rig.settle(std::chrono::milliseconds(50));
    ASSERT_TRUE(service().pendingUndo.get().has_value());
    const UndoAction action = *service().pendingUndo.get();

    UndoToastView toast(kit, rig.sched, service(), announcer, action);
    toast.show();
    // Five seconds in, one second before expiry, the undo is pressed; its countdown must stop at
    // once.
    rig.sched.advance(std::chrono::seconds(5));
    toast.button().accessiblePress();
    EXPECT_FALSE(toast.countdown().running());
    // Ten seconds is well past the original six. The entry file is back on disk and no undo is
    // left pending, so the removal was never committed.
    rig.settle(std::chrono::seconds(10));
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_FALSE(service().pendingUndo.get().has_value());
}

// Each reason fixes the toast's texts and symbol, and which call the helper fake records when its
// button is pressed.
TEST_F(StartupScreenTest, HelperToastTextsAndRemedies) {
    struct Case {
        HelperUnavailable::Reason reason;
        QString message;
        QString button;
        QString buttonName;
        QString hint;
        std::string symbol;
        std::string call;
    };
    const std::vector<Case> cases{
        {HelperUnavailable::Reason::notResponding, "Helper isn't responding. Couldn't remove Notes",
         "Reinstall", "Reinstall background helper",
         "Rebuilds the helper. Try Remove on Notes again afterwards.",
         "wrench.and.screwdriver.fill", "reinstall(force)"},
        {HelperUnavailable::Reason::notApproved, "Approve Velmo's helper to remove Notes",
         "Approve Helper", "Approve Velmo's helper", "Approve Velmo's helper to remove Notes",
         "exclamationmark.triangle.fill", "approval"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The calls are cleared per case so each case sees only its own remedy.
        rig.helper.calls.clear();
        const HelperUnavailable state{"Notes", testing::fixtureNow(), c.reason, 3};
        // The service must hold the same state the toast shows, so the test can see when the toast
        // clears it.
        service().helperUnavailable.set(state);
        HelperUnavailableToast toast(kit, rig.sched, service(), announcer, state);
        EXPECT_EQ(toast.message().accessibleName(), c.message);
        EXPECT_EQ(toast.message().text(), c.message);
        EXPECT_EQ(toast.button().label(), c.button);
        EXPECT_EQ(toast.button().accessibleName(), c.buttonName);
        EXPECT_EQ(toast.button().accessibleHint(), c.hint);
        EXPECT_EQ(toast.symbol(), c.symbol);

        toast.show();
        toast.button().accessiblePress();
        // 100 ms lets the button's remedy reach the helper fake.
        rig.settle(std::chrono::milliseconds(100));
        EXPECT_EQ(rig.helper.calls, std::vector<std::string>{c.call});
        // The remedy leaves the toast; seven seconds after it showed, it goes.
        EXPECT_EQ(service().helperUnavailable.get(), state);
        rig.sched.advance(std::chrono::seconds(7));
        EXPECT_FALSE(service().helperUnavailable.get().has_value());
    }
    // The last case is the approval one, and its press adds a sentence about the prompt to the
    // announcement.
    EXPECT_EQ(announcer.announced.back(),
              "Approve Velmo's helper to remove Notes. The approval prompt is now open.");
}

// A refusal is the helper's (or the disk's) answer: the toast names what the user did, offers
// no remedy, and carries the reason as its accessible description.
TEST_F(StartupScreenTest, ARefusalSaysWhatTheUserDidWithoutARemedy) {
    using Change = HelperUnavailable::Change;
    // Each pair is the change and whether it was an undo. Only a removal that was being undone
    // says restore.
    const std::pair<std::pair<Change, bool>, QString> cases[] = {
        {{Change::pause, false}, "Couldn't pause Notes"},
        {{Change::reEnable, false}, "Couldn't re-enable Notes"},
        {{Change::remove, false}, "Couldn't remove Notes"},
        {{Change::remove, true}, "Couldn't restore Notes"},
    };
    for (const auto& [change, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        rig.helper.calls.clear();
        // The reason string, the last field, becomes the message's accessible hint instead of part
        // of its text.
        const HelperUnavailable state{
            "Notes",       testing::fixtureNow(), HelperUnavailable::Reason::refused, 4,
            change.second, change.first,          "Rejected: unit is not enabled"};
        service().helperUnavailable.set(state);
        HelperUnavailableToast toast(kit, rig.sched, service(), announcer, state);
        EXPECT_EQ(toast.message().text(), message);
        EXPECT_EQ(toast.message().accessibleName(), message);
        EXPECT_EQ(toast.message().accessibleHint(), "Rejected: unit is not enabled");
        EXPECT_FALSE(toast.hasButton()) << "neither a reinstall nor an approval would help";
        EXPECT_EQ(toast.symbol(), "exclamationmark.triangle.fill");
        toast.show();
        // With no remedy, the announcement is the message plus a full stop and nothing more.
        EXPECT_EQ(announcer.announced.back(), message.toStdString() + ".");
        rig.sched.advance(std::chrono::seconds(7));
        // A refusal expires on the same seven seconds as the other helper toasts.
        EXPECT_FALSE(service().helperUnavailable.get().has_value()) << "it goes by itself";
        EXPECT_TRUE(rig.helper.calls.empty());
    }
}

// The files behind a row changed since the list was read: nothing moved, and the toast says to
// look again, the name first, with no remedy to press.
TEST_F(StartupScreenTest, ARowWhoseFilesChangedSaysToLookAgain) {
    // A changed state puts the name first and offers no button, even though its change is a pause.
    const HelperUnavailable state{"Notes",
                                  testing::fixtureNow(),
                                  HelperUnavailable::Reason::changed,
                                  6,
                                  false,
                                  HelperUnavailable::Change::pause,
                                  "Its files changed since the list was read"};
    service().helperUnavailable.set(state);
    HelperUnavailableToast toast(kit, rig.sched, service(), announcer, state);
    EXPECT_EQ(toast.message().text(), "Notes changed; look again");
    EXPECT_EQ(toast.message().accessibleName(), "Notes changed; look again");
    EXPECT_FALSE(toast.hasButton());
    EXPECT_EQ(toast.symbol(), "exclamationmark.triangle.fill");
    toast.show();
    EXPECT_EQ(announcer.announced.back(), "Notes changed; look again.");
}

TEST_F(StartupScreenTest, ToastsStackByTheirFramesAndCountOnlyWhileShown) {
    QWidget host;
    host.resize(700, 400);
    service().pendingUndo.set(pauseOf("notes", 1));
    service().helperUnavailable.set(HelperUnavailable{"Notes", testing::fixtureNow(),
                                                      HelperUnavailable::Reason::notApproved, 2});
    // Each feed builds its toast from the service value it watches. The toasts come in feed order,
    // undo first, then helper.
    windows::SettingsToastStack stack(
        kit, host,
        {windows::toastFeed(service().pendingUndo,
                            [this](const UndoAction& a) {
                                return new UndoToastView(kit, rig.sched, service(), announcer, a);
                            }),
         windows::toastFeed(service().helperUnavailable, [this](const HelperUnavailable& h) {
             return new HelperUnavailableToast(kit, rig.sched, service(), announcer, h);
         })});
    host.show();
    stack.setShown(true, std::nullopt);
    // runPending delivers the feeds' values and settle ends the toasts' entry animations before
    // any geometry is read.
    rig.sched.runPending();
    settle();
    const auto toasts = stack.toasts();
    ASSERT_EQ(toasts.size(), 2u);
    auto* undo = dynamic_cast<UndoToastView*>(toasts[0]);
    auto* helper = dynamic_cast<HelperUnavailableToast*>(toasts[1]);
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(helper, nullptr);
    // Placed by their capsules: the shadows' room lies outside the stack's spacing.
    const QRect undoFrame = undo->geometry().marginsRemoved(undo->bleed());
    // The bleed margins hold the shadow, so taking them off leaves the capsule that the stack
    // places.
    const QRect helperFrame = helper->geometry().marginsRemoved(helper->bleed());
    EXPECT_EQ(undoFrame.top(), windows::SettingsToastStack::kTopPadding);
    // QRect's bottom is inclusive, hence the +1: the helper capsule starts exactly kSpacing pixels
    // below the undo capsule.
    EXPECT_EQ(helperFrame.top(), undoFrame.bottom() + 1 + windows::SettingsToastStack::kSpacing);
    // 350 is half the host's 700-pixel width; one pixel of rounding is allowed.
    EXPECT_LE(std::abs(undoFrame.center().x() - 350), 1);
    EXPECT_TRUE(undo->countdown().running());
    EXPECT_TRUE(helper->timer().running());

    // Another tab: both stop, and the service still holds what they report.
    stack.setShown(false, std::nullopt);
    // Hiding the stack stops both timers. Ten seconds later the service still holds both values,
    // so nothing expired while hidden.
    EXPECT_FALSE(undo->countdown().running());
    EXPECT_FALSE(helper->timer().running());
    rig.sched.advance(std::chrono::seconds(10));
    EXPECT_TRUE(service().pendingUndo.get().has_value());
    EXPECT_TRUE(service().helperUnavailable.get().has_value());
}

// ---- renders ----

int distinctColours(const QImage& img) {
    // Every pixel goes into a set, so the count is the number of distinct colours.
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            colours.insert(img.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

void expectRich(const design::testing::KitFixture::Looks& looks) {
    // Eight distinct colours in each look guards against a blank or single-fill render.
    EXPECT_GE(distinctColours(looks.light), 8);
    EXPECT_GE(distinctColours(looks.dark), 8);
}

TEST_F(StartupScreenTest, ScreenRenders) {
    auto view = makeView();
    // Shown first, so the scan the view starts on appear ends before anything is published.
    showSettled(*view);
    StartupItem sleepy = paused("Sleepy");
    StartupItem fresh = item("Fresh");
    // Marked new since the last visit, so the list render includes that kind of row.
    fresh.isNewSinceLastVisit = true;
    publish({heavy("Heavy"), leftover("Gone"), updater("Updater"), sleepy, fresh}, false, 12);
    // fit sizes the view to its content's height at 560 pixels wide before each render.
    fit(*view);
    expectRich(renderInBothLooks(*view, "startup-list"));

    view->searchField()->editor().setText(QStringLiteral("nothing like it"));
    pump();
    fit(*view);
    expectRich(renderInBothLooks(*view, "startup-nomatch"));
    // The search is cleared so that the empty and scanning renders are not taken with a filter in
    // place.
    view->searchField()->editor().setText(QString());

    publish({}, false, 12);
    fit(*view);
    expectRich(renderInBothLooks(*view, "startup-empty"));

    // Scanning with nothing published gives the scanning state rather than the empty one.
    publish({}, true, 0);
    fit(*view);
    expectRich(renderInBothLooks(*view, "startup-scanning"));
}

TEST_F(StartupScreenTest, ToastRenders) {
    const UndoAction action{
        UndoAction::Kind::removed,       "notes", "Notes", testing::fixtureNow(),
        std::string("/x/notes.desktop"), false,   1};
    UndoToastView undo(kit, rig.sched, service(), announcer, action);
    // Sized to its hint and shown, then settled, so the render shows the toast at rest.
    undo.resize(undo.sizeHint());
    undo.show();
    settle();
    const Looks u = renderInBothLooks(undo, "startup-undo-toast");
    expectRich(u);
    // The capsule's fill, 6 points in from its leading end, half-way down: the same in both looks.
    const QRect frame = QRect(QPoint(0, 0), undo.size()).marginsRemoved(undo.bleed());
    // A point inside the capsule's own frame, bleed removed, in the toast's local coordinates.
    const QPoint inside(frame.left() + 6, frame.center().y());
    EXPECT_TRUE(pixelNear(u.dark, inside.x(), inside.y(), 41, 31, 20));
    EXPECT_TRUE(pixelNear(u.light, inside.x(), inside.y(), 41, 31, 20));
    // Hidden before the next toast is built, which also stops this toast's countdown.
    undo.hide();

    const HelperUnavailable state{"Notes", testing::fixtureNow(),
                                  HelperUnavailable::Reason::notResponding, 1};
    HelperUnavailableToast helper(kit, rig.sched, service(), announcer, state);
    helper.resize(helper.sizeHint());
    helper.show();
    settle();
    const Looks h = renderInBothLooks(helper, "startup-helper-toast");
    expectRich(h);
    helper.hide();
}

} // namespace
} // namespace velmo::startup
