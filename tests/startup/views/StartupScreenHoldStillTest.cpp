// The Sneaky Apps list holding still under the pointer, over the real startup service
// (temporary folders, fakes, virtual time): rows changed where they stand, a page that does not
// scroll as a focused button turns deaf or a note folds away, and the sections regrouped once the
// pointer lets go; a search regroups at once.
#include "startup/views/BulkBanner.h"
#include "startup/views/RowButtons.h"
#include "startup/views/SearchField.h"
#include "tests/startup/views/ScrolledPage.h"
#include "tests/startup/views/StartupScreenFixture.h"
#include "tests/support/RunningApps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <filesystem>
#include <functional>
#include <ostream>

// Rectangles in failure messages as numbers, not bytes.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace velmo::startup {
namespace {

using testing::places;
using testing::pointerEnters;
using testing::rowOf;
using testing::ScrolledPage;
using testing::StartupScreenTest;
using testing::titles;

// How the pointer lets the list go: by leaving it, by moving up onto the search field, or by the
// window losing the focus.
enum class LetGo { pointerLeaves, pointerOnSearch, windowDeactivates };

struct HoldStillTest : StartupScreenTest, ::testing::WithParamInterface<LetGo> {};

// While the pointer is on the list nothing moves under it: a Disable that empties "Worth a
// look", a Remove, and a rescan that drops one entry and finds another change rows in place.
// Once the pointer lets go, the sections regroup.
TEST_P(HoldStillTest, RowsKeepTheirPlacesUntilThePointerLetsGo) {
    listBusy();
    ScrolledPage page(kit, makeView());
    StartupAppsView* view = page.view;
    QApplication::setActiveWindow(&page.area);
    const auto update = [this] { pumpAndLayOut(); };
    update();
    ASSERT_EQ(titles(*view),
              (std::vector<QString>{"Worth a look +hint", "Leftover · safe to remove",
                                    "Light footprint · no action needed"}));
    if (!view->isActiveWindow()) {
        GTEST_SKIP() << "the offscreen platform activated no window";
    }
    pointerEnters(*view);
    ASSERT_TRUE(view->holdsStill());
    const auto before = places(*view);
    const auto expectInPlace = [&](const std::string& what) {
        SCOPED_TRACE(what);
        const auto now = places(*view);
        for (const auto& [id, rect] : before) {
            ASSERT_TRUE(now.count(id)) << id << " is gone";
            EXPECT_EQ(now.at(id), rect) << id << " moved";
        }
        EXPECT_EQ(now.size(), before.size()) << "nothing new shows";
    };

    StartupAppRow* indexer = rowOf(*view, "fileindexer");
    ASSERT_NE(indexer, nullptr);
    indexer->primaryButton().accessiblePress();
    update();
    EXPECT_FALSE(indexer->item().isEnabled);
    EXPECT_NE(dynamic_cast<EnableButton*>(&indexer->primaryButton()), nullptr)
        << "the row shows its new state where it stands";
    expectInPlace("after Disable");

    StartupAppRow* chat = rowOf(*view, "oldchat");
    ASSERT_NE(chat, nullptr);
    chat->primaryButton().accessiblePress();
    if (!presenter.questions.empty()) {
        presenter.answer(true);
    }
    update();
    EXPECT_TRUE(chat->leaving());
    EXPECT_FALSE(chat->isEnabled()) << "its room takes no clicks";
    EXPECT_NEAR(chat->rowOpacity(), 0.0, 1e-9);
    ASSERT_EQ(view->banners().size(), 1u);
    EXPECT_FALSE(view->banners()[0]->isEnabled()) << "no leftover is left for Remove all";
    expectInPlace("after Remove");

    std::filesystem::remove(testing::BusyList::entry(root, "light03"));
    root.write("home/.config/autostart/newcomer.desktop",
               test::desktopEntry("Newcomer", "/bin/true"));
    service().startScan();
    update();
    expectInPlace("after a rescan");

    if (GetParam() == LetGo::pointerLeaves) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view, &leave);
    } else if (GetParam() == LetGo::pointerOnSearch) {
        // Still inside the view, which hears no Leave: only the search field hears the pointer.
        ASSERT_NE(view->searchField(), nullptr);
        pointerEnters(*view->searchField());
    } else {
        QApplication::setActiveWindow(nullptr);
    }
    update();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    update();
    EXPECT_FALSE(view->holdsStill());
    EXPECT_EQ(titles(*view), std::vector<QString>{"Light footprint · no action needed +hint"});
    const auto after = places(*view);
    EXPECT_TRUE(after.count("fileindexer")) << "listed with the light ones";
    EXPECT_TRUE(after.count("newcomer"));
    EXPECT_FALSE(after.count("oldchat"));
    EXPECT_FALSE(after.count("light03"));
    EXPECT_TRUE(view->banners().empty());
    EXPECT_TRUE(std::filesystem::exists(testing::BusyList::entry(root, "light01")));
}

// The settings window opened from the popover's gear takes the focus while the popover still rolls
// up, and Qt never counts it active then: the list must hold still under the pointer all the same.
TEST_F(StartupScreenTest, AListInAWindowQtDoesNotCountActiveHoldsStillUnderThePointer) {
    listBusy();
    ScrolledPage page(kit, makeView());
    StartupAppsView* view = page.view;
    pumpAndLayOut();
    QApplication::setActiveWindow(nullptr);
    ASSERT_FALSE(view->isActiveWindow());
    pointerEnters(*view);
    EXPECT_TRUE(view->holdsStill());

    StartupAppRow* indexer = rowOf(*view, "fileindexer");
    ASSERT_NE(indexer, nullptr);
    const QRect before = indexer->geometry();
    indexer->primaryButton().accessiblePress();
    pumpAndLayOut();
    EXPECT_EQ(rowOf(*view, "fileindexer"), indexer) << "the row changes where it stands";
    EXPECT_EQ(indexer->geometry(), before);
    EXPECT_EQ(titles(*view).front(), "Worth a look +hint");
}

// Quit on a program with no window ends it, and the rescan 0.8 s later turns the button deaf. The
// click gave that button the focus; a focused widget that turns deaf or hides hands the focus on
// down the chain, to another row's button below the edge, and the scroll area scrolls that one
// into view, moving the list under the pointer. Whether or not Qt counts the window active (it
// does not for the settings window opened from the popover), at the top of the page or partway
// down, nothing moves: the focus stays in the row, on its own other button, through Quit,
// Disable and Enable, and a leftover's Remove leaves its row where it stands.
TEST_F(StartupScreenTest, ClickedActionsKeepTheFocusInTheirRowAndThePageStill) {
    std::filesystem::create_directories(root.file("usr/bin"));
    const std::string applet = root.write("usr/bin/applet", "#!");
    std::filesystem::permissions(applet, std::filesystem::perms::owner_all);
    for (const char* id : {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}) {
        root.write(std::string("home/.config/autostart/") + id + ".desktop",
                   test::desktopEntry(id, std::string(id) == "a5" ? applet : "/bin/true"));
    }
    // Its program is gone: a leftover, in the section over the others.
    root.write("home/.config/autostart/gone.desktop",
               test::desktopEntry("Gone", root.file("opt/gone/run")));
    const std::function<void()> update = [this] { pumpAndLayOut(); };
    // The windowless program, running again.
    const auto runApplet = [&] {
        platform::FakeProcessSource::Record process;
        process.stat.pid = 90;
        process.stat.startTicks = 500;
        process.stat.residentPages = 256;
        process.executablePath = std::filesystem::canonical(applet).string();
        process.owner = rig.terminator.caller;
        rig.processes.processes[90] = process;
        service().startScan();
        update();
    };

    struct Case {
        const char* name;
        bool active;
        int offset;
    };
    for (const Case& c : {Case{"top, inactive", false, 0}, Case{"partway, inactive", false, 60},
                          Case{"top, active", true, 0}, Case{"partway, active", true, 60}}) {
        SCOPED_TRACE(c.name);
        runApplet();
        ScrolledPage page(kit, makeView());
        update();
        StartupAppRow* row = rowOf(*page.view, "a5");
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->quitButton()->isActive());
        page.standAt(update, c.active, c.offset, *row->quitButton());
        const auto before = places(*page.view);
        const auto expectStill = [&](const char* after) {
            SCOPED_TRACE(after);
            EXPECT_EQ(page.bar.value(), c.offset);
            EXPECT_EQ(places(*page.view), before);
        };

        page.click(update, *row->quitButton());
        ASSERT_EQ(rig.terminator.reached.size(), 1u) << "Quit ended the program";
        rig.terminator.reached.clear();
        EXPECT_FALSE(row->quitButton()->isActive()) << "the rescan found it gone";
        page.expectFocusOn(&row->primaryButton(), c.active);
        expectStill("after Quit");

        page.click(update, row->primaryButton());
        ASSERT_FALSE(row->item().isEnabled);
        page.expectFocusOn(&row->primaryButton(), c.active);
        expectStill("after Disable");
        page.click(update, row->primaryButton());
        ASSERT_TRUE(row->item().isEnabled);
        page.expectFocusOn(&row->primaryButton(), c.active);
        expectStill("after Enable");
    }

    ScrolledPage page(kit, makeView());
    update();
    StartupAppRow* gone = rowOf(*page.view, "gone");
    ASSERT_NE(gone, nullptr);
    page.standAt(update, false, 60, gone->primaryButton());
    const auto before = places(*page.view);
    page.click(update, gone->primaryButton());
    if (!presenter.questions.empty()) {
        presenter.answer(true);
        update();
    }
    EXPECT_TRUE(gone->leaving());
    EXPECT_EQ(page.bar.value(), 60);
    EXPECT_EQ(places(*page.view), before);
}

// The note under a heavy app folds away after either of its buttons: the focus a click gave the
// button stays in the row, and the page stays where it was.
TEST_F(StartupScreenTest, ANoteFoldingAwayKeepsTheFocusInItsRowAndThePageStill) {
    const std::function<void()> update = [this] { pumpAndLayOut(); };
    struct Case {
        const char* name;
        bool active;
        bool pause;
    };
    for (const Case& c :
         {Case{"Keep it on, inactive", false, false}, Case{"Pause it, inactive", false, true},
          Case{"Keep it on, active", true, false}, Case{"Pause it, active", true, true}}) {
        SCOPED_TRACE(c.name);
        // File Indexer enabled and running again, its note shown afresh.
        std::filesystem::remove(testing::BusyList::entry(root, "fileindexer") + ".velmo-disabled");
        listBusy();
        ScrolledPage page(kit, makeView());
        update();
        StartupAppRow* row = rowOf(*page.view, "fileindexer");
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->callout(), nullptr);
        CalloutButton& button =
            c.pause ? row->callout()->pauseButton() : row->callout()->keepButton();
        page.standAt(update, c.active, 30, button);
        const auto before = places(*page.view);
        page.click(update, button);
        EXPECT_EQ(row->item().isEnabled, !c.pause);
        EXPECT_EQ(page.bar.value(), 30);
        EXPECT_EQ(places(*page.view), before);
        page.expectFocusOn(&row->primaryButton(), c.active);
    }
}

INSTANTIATE_TEST_SUITE_P(LetGo, HoldStillTest,
                         ::testing::Values(LetGo::pointerLeaves, LetGo::pointerOnSearch,
                                           LetGo::windowDeactivates),
                         [](const ::testing::TestParamInfo<LetGo>& info) {
                             switch (info.param) {
                             case LetGo::pointerLeaves:
                                 return "PointerLeaves";
                             case LetGo::pointerOnSearch:
                                 return "PointerOnSearch";
                             case LetGo::windowDeactivates:
                                 break;
                             }
                             return "WindowDeactivates";
                         });

// A search regroups at once, even with the pointer on the list: the keys ask for a new list.
TEST_F(StartupScreenTest, ASearchUnderThePointerStillFilters) {
    auto view = makeView();
    showSettled(*view);
    QApplication::setActiveWindow(view.get());
    publish({heavy("Heavy"), item("Plain"), item("Other")});
    pointerEnters(*view);
    view->searchField()->editor().setText(QStringLiteral("plain"));
    pump();
    EXPECT_EQ(titles(*view), std::vector<QString>{"Light footprint · no action needed +hint"});
    ASSERT_EQ(view->cards().size(), 1u);
    ASSERT_EQ(view->cards()[0]->rows().size(), 1u);
    EXPECT_EQ(view->cards()[0]->rows()[0]->item().id, "Plain");
    // Taken back, the rows it hid show again, the same rows.
    StartupAppRow* plain = view->cards()[0]->rows()[0];
    view->searchField()->editor().setText(QString());
    pump();
    EXPECT_EQ(titles(*view).size(), 2u);
    EXPECT_EQ(rowOf(*view, "Plain"), plain);
}

} // namespace
} // namespace velmo::startup
