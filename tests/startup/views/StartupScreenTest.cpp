// The Sneaky Apps screen and its two toasts over the real startup service (temporary folders,
// fakes, virtual time): the states, the search, the list holding still under the pointer, the
// banners' bulk action, the visit date, the undo and helper toasts' flows, and their renders in
// both looks.
#include "platform/fake/FakeAnnouncer.h"
#include "startup/views/BulkBanner.h"
#include "startup/views/Paragraph.h"
#include "startup/views/SearchField.h"
#include "startup/views/StartupAppRow.h"
#include "startup/views/StartupAppsCard.h"
#include "startup/views/StartupAppsView.h"
#include "startup/views/StartupScreenPieces.h"
#include "startup/views/StartupToasts.h"
#include "tests/startup/StartupRig.h"
#include "tests/startup/views/BusyList.h"
#include "tests/startup/views/StartupViewsFixture.h"
#include "tests/support/RunningApps.h"
#include "windows/settings/SettingsContentArea.h"
#include "windows/settings/SettingsToastStack.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <ostream>
#include <set>

// Rectangles in failure messages as numbers, not bytes.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace velmo::startup {
namespace {

using design::testing::pixelNear;
using testing::StartupViewsFixture;
using UndoAction = StartupItemService::UndoAction;
using HelperUnavailable = StartupItemService::HelperUnavailable;

struct StartupScreenTest : StartupViewsFixture {
    velmo::test::TempDir root;
    test::StartupRig rig{test::StartupRig::linuxSources(root)};
    platform::FakeAnnouncer announcer;

    StartupItemService& service() { return rig.service(); }

    std::unique_ptr<StartupAppsView> makeView() {
        auto v = std::make_unique<StartupAppsView>(StartupAppsView::Dependencies{
            kit, service(), rig.defaults, rig.sched, presenter, icons});
        pump();
        return v;
    }
    // Delivers what the service published and lets the views' animations rest.
    void pump() {
        rig.settle();
        settle();
        rig.settle();
    }
    // Delivers what the service published, lets the animations rest, and lays the widgets out.
    void pumpAndLayOut() {
        pump();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // The busy list on disk and in the fakes.
    void listBusy() {
        testing::BusyList::write(root);
        testing::BusyList::run(rig.registry, rig.processes, rig.shares);
    }
    void publish(std::vector<StartupItem> items, bool scanning = false, int hidden = 0) {
        service().items.set(std::move(items));
        service().isScanning.set(scanning);
        service().hiddenSystemCount.set(hidden);
        pump();
    }
    static StartupItem updater(const std::string& id) {
        StartupItem i = item(id);
        i.displayName = id;
        i.description = "Checks for updates with the Acme updater";
        return i;
    }
    // Shows the view and lets the scan it starts on the empty folders end.
    void showSettled(QWidget& w, int width = 560) {
        w.resize(width, 400);
        w.show();
        pump();
    }
    void fit(QWidget& w, int width = 560) {
        w.layout()->activate();
        const int h = w.layout()->hasHeightForWidth() ? w.layout()->totalHeightForWidth(width)
                                                      : w.sizeHint().height();
        w.resize(width, h);
        pump();
    }
};

std::vector<QString> titles(const StartupAppsView& v) {
    std::vector<QString> out;
    for (auto* h : v.sectionHeaders()) {
        out.push_back(h->title() + (h->showsSortHint() ? QStringLiteral(" +hint") : QString()));
    }
    return out;
}

TEST_F(StartupScreenTest, EachStateShowsOnlyItsChildren) {
    auto view = makeView();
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
        ASSERT_EQ(view->stateView() != nullptr, c.stateView.has_value());
        if (c.stateView) {
            EXPECT_EQ(view->stateView()->state(), *c.stateView);
        }
    }
    EXPECT_EQ(view->footnote() ? view->footnote()->paragraph().text() : QString(),
              hiddenSystemFootnote(1));
}

TEST_F(StartupScreenTest, SectionsBannersAndSearch) {
    auto view = makeView();
    publish({heavy("Heavy"), leftover("Gone"), updater("Upd"), updater("Upd2"), updater("Upd3"),
             item("Plain")},
            false, 2);
    EXPECT_EQ(titles(*view),
              (std::vector<QString>{"Worth a look +hint", "Leftover · safe to remove",
                                    "Light footprint · no action needed"}));
    ASSERT_EQ(view->banners().size(), 2u);
    EXPECT_EQ(view->banners()[0]->kind(), BulkBanner::Kind::leftover);
    EXPECT_EQ(view->banners()[0]->title().paragraph().text(), "1 leftover app");
    EXPECT_EQ(view->banners()[1]->title().paragraph().text(), "3 updaters running");
    EXPECT_EQ(view->searchField()->countText(), countLabel(6, 1));

    // Spaces only filter nothing and keep the banners.
    view->searchField()->editor().setText(QStringLiteral("   "));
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
    pump();
    ASSERT_NE(view->stateView(), nullptr);
    EXPECT_EQ(view->stateView()->state(), ScreenStateView::State::noMatch);
    EXPECT_TRUE(view->cards().empty());
    EXPECT_NE(view->footnote(), nullptr);
    EXPECT_NE(view->searchField(), nullptr);
}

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
    EXPECT_EQ(card->hairlineCount(), 2);
}

// Disable and Enable change a row in place: the focus stays on that row's new button and the
// page stays where it was, so the next click lands on the same entry and not on the next row's
// button, scrolled under the pointer.
TEST_F(StartupScreenTest, ARowsChangeKeepsItsFocusAndThePage) {
    for (const char* id : {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}) {
        root.write(std::string("home/.config/autostart/") + id + ".desktop",
                   test::desktopEntry(id, "/bin/true"));
    }
    // In the settings window's own scroll area.
    windows::SettingsContentArea area(kit, {});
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
    ASSERT_FALSE(row->quitButton()->isActive()) << "the next focusable button is the next row's";

    // The row's button just above the bottom edge, the next row's below it.
    QScrollBar& bar = *area.scrollArea().verticalScrollBar();
    const QWidget& button = row->primaryButton();
    const int bottom = button.mapTo(&area.bodies(), QPoint(0, button.height())).y();
    bar.setValue(bottom - area.scrollArea().viewport()->height() + 4);
    const int scrolled = bar.value();
    ASSERT_GT(scrolled, 0);
    ASSERT_LT(scrolled, bar.maximum());
    row->primaryButton().setFocus(Qt::MouseFocusReason);
    if (!row->primaryButton().hasFocus()) {
        GTEST_SKIP() << "the offscreen platform gave no focus";
    }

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
    EXPECT_TRUE(
        std::filesystem::exists(root.file("home/.config/autostart/a5.desktop.velmo-disabled")));
    press(true);
    EXPECT_NE(dynamic_cast<DisableButton*>(&row->primaryButton()), nullptr);
    EXPECT_TRUE(std::filesystem::exists(root.file("home/.config/autostart/a5.desktop")));

    // Quit turns deaf once its app has gone: the focus moves to the row's other button.
    platform::FakeProcessSource::Record process;
    process.stat.pid = 90;
    rig.processes.processes[90] = process;
    rig.registry.apps = {velmo::test::runningApp(90, "a5", "A5")};
    service().startScan();
    update();
    ASSERT_TRUE(row->quitButton()->isActive());
    row->quitButton()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(row->quitButton()->hasFocus());
    rig.registry.apps.clear();
    rig.processes.processes.clear();
    service().startScan();
    update();
    EXPECT_FALSE(row->quitButton()->isActive());
    EXPECT_EQ(QApplication::focusWidget(), &row->primaryButton());
    EXPECT_EQ(bar.value(), scrolled);
}

// Where each row, header and banner stands in the view, by id, "header <title>" and
// "banner <n>"; rows leaving count too.
std::map<std::string, QRect> places(const StartupAppsView& view) {
    std::map<std::string, QRect> out;
    const auto place = [&view](const QWidget* w) {
        return QRect(w->mapTo(&view, QPoint(0, 0)), w->size());
    };
    for (const auto* card : view.cards()) {
        for (const auto* row : card->rows()) {
            out[row->item().id] = place(row);
        }
        for (const auto* row : card->leavingRows()) {
            out[row->item().id] = place(row);
        }
    }
    for (const auto* header : view.sectionHeaders()) {
        out["header " + header->title().toStdString()] = place(header);
    }
    for (std::size_t i = 0; i < view.banners().size(); ++i) {
        out["banner " + std::to_string(i)] = place(view.banners()[i]);
    }
    return out;
}

StartupAppRow* rowOf(const StartupAppsView& view, const std::string& id) {
    for (const auto* card : view.cards()) {
        if (auto* row = card->row(id)) {
            return row;
        }
    }
    return nullptr;
}

// The pointer comes onto the list, as Qt tells a widget.
void pointerEnters(QWidget& list) {
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QCoreApplication::sendEvent(&list, &enter);
}

// The Sneaky Apps page in the settings window's own scroll area, tall enough for the whole list;
// stood at `offset`, scrolled there with `button` just above the bottom edge, so whatever comes
// after it lies below; Qt counting the window active or not, and the pointer on the list.
struct ScrolledPage {
    windows::SettingsContentArea area;
    StartupAppsView* view;
    QScrollArea& scroll;
    QScrollBar& bar;

    ScrolledPage(design::Kit& kit, std::unique_ptr<StartupAppsView> v)
        : area(kit, {}), view(v.release()), scroll(area.scrollArea()),
          bar(*scroll.verticalScrollBar()) {
        area.showBody(std::unique_ptr<QWidget>(view), std::nullopt);
        area.resize(560, 2400);
        area.show();
    }
    void standAt(const std::function<void()>& update, bool active, int offset,
                 const QWidget& button) {
        const int chrome = area.height() - scroll.viewport()->height();
        const int bottom = button.mapTo(&area.bodies(), QPoint(0, button.height())).y();
        area.resize(560, bottom - offset + 4 + chrome);
        update();
        bar.setValue(offset);
        ASSERT_EQ(bar.value(), offset);
        ASSERT_LT(offset, bar.maximum());
        QApplication::setActiveWindow(active ? &area : nullptr);
        update();
        pointerEnters(*view);
        ASSERT_TRUE(view->holdsStill());
    }
    // A click for real, so the button takes the focus as a press gives it.
    void click(const std::function<void()>& update, QWidget& button) {
        QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
        ASSERT_EQ(area.focusWidget(), &button) << "a press gives the button the focus";
        QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
        update();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        update();
    }
    // The focus on `to`, in the window and, when Qt counts it active, for the application.
    void expectFocusOn(const QWidget* to, bool active) const {
        EXPECT_EQ(area.focusWidget(), to);
        EXPECT_EQ(QApplication::focusWidget(), active ? to : nullptr);
    }
};

// How the pointer lets the list go: by leaving it, or by the window losing the focus.
enum class LetGo { pointerLeaves, windowDeactivates };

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
                         ::testing::Values(LetGo::pointerLeaves, LetGo::windowDeactivates),
                         [](const ::testing::TestParamInfo<LetGo>& info) {
                             return info.param == LetGo::pointerLeaves ? "PointerLeaves"
                                                                       : "WindowDeactivates";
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
    EXPECT_EQ(rig.ids(), std::vector<std::string>{"keep"});
    rig.sched.runPending();
    EXPECT_TRUE(view->banners().empty());
}

// The last row of a section leaves as any removed row does: its card stays until it has gone.
TEST_F(StartupScreenTest, TheLastRowOfASectionFadesBeforeItsCardGoes) {
    root.write("home/.config/autostart/gone.desktop",
               test::desktopEntry("Gone", root.file("opt/gone/run")));
    root.write("home/.config/autostart/keep.desktop", test::desktopEntry("Keep", "/bin/true"));
    auto view = makeView();
    rig.scan();
    pump();
    ASSERT_EQ(view->cards().size(), 2u);
    StartupAppsCard* leftovers = view->cards()[0];
    const QPointer<StartupAppRow> row = leftovers->row("gone");
    ASSERT_TRUE(row);
    row->requestRemove();
    rig.sched.runPending(); // the service's optimistic change reaches the screen
    EXPECT_EQ(titles(*view), std::vector<QString>{"Light footprint · no action needed +hint"});
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isVisibleTo(view.get()));
    EXPECT_EQ(view->cards().size(), 2u);
    sched.advance(std::chrono::milliseconds(110));
    ASSERT_TRUE(row);
    EXPECT_LT(row->rowOpacity(), 0.5);
    pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(row.isNull());
    ASSERT_EQ(view->cards().size(), 1u);
    EXPECT_TRUE(view->cards()[0]->row("keep"));
    EXPECT_TRUE(
        std::filesystem::exists(root.file("home/.config/autostart/gone.desktop.velmo-removed")));
    EXPECT_FALSE(clock.running());
}

// Names are shown and spoken as they are; only the toasts' own words are this platform's.
TEST_F(StartupScreenTest, ToastsKeepNamesAsTheyAre) {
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
    EXPECT_EQ(announcer.announced.back(), "Removed Mac Dock. Six seconds to undo.");
}

// An undo the helper could not make: said as such, with the one remedy left.
TEST_F(StartupScreenTest, AFailedUndoSaysTheEntryStaysRemoved) {
    HelperUnavailable failed{"Notes", testing::fixtureNow(),
                             HelperUnavailable::Reason::notResponding, 5};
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

TEST_F(StartupScreenTest, AppearingScansAndLeavingDatesTheVisit) {
    QWidget window;
    window.setLayout(new QVBoxLayout);
    auto* view = makeView().release();
    window.layout()->addWidget(view);
    rig.sched.setWallNow(testing::fixtureNow());
    window.show();
    EXPECT_TRUE(service().isScanning.get()) << "the scan starts on appear";
    EXPECT_FALSE(rig.defaults.date(kLastSneakyVisitAtKey).has_value()) << "not on appear";
    pump();

    rig.sched.setWallNow(testing::fixtureNow() + std::chrono::hours(1));
    view->hide(); // a tab switch
    ASSERT_TRUE(rig.defaults.date(kLastSneakyVisitAtKey).has_value());
    EXPECT_EQ(*rig.defaults.date(kLastSneakyVisitAtKey),
              testing::fixtureNow() + std::chrono::hours(1));

    // Back again: a new scan; destroyed while shown: the visit is dated again.
    view->show();
    EXPECT_TRUE(service().isScanning.get());
    pump();
    rig.sched.setWallNow(testing::fixtureNow() + std::chrono::hours(2));
    delete view;
    EXPECT_EQ(*rig.defaults.date(kLastSneakyVisitAtKey),
              testing::fixtureNow() + std::chrono::hours(2));
}

UndoAction pauseOf(const std::string& id, std::uint64_t serial) {
    return {
        UndoAction::Kind::paused, id, "Notes", testing::fixtureNow(), std::nullopt, false, serial};
}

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
    rig.sched.advance(std::chrono::seconds(3));
    toast.hide(); // another tab: the window stops
    rig.sched.advance(std::chrono::seconds(10));
    EXPECT_EQ(service().pendingUndo.get(), action);

    toast.show(); // back: a fresh six seconds
    rig.sched.advance(std::chrono::milliseconds(5900));
    EXPECT_EQ(service().pendingUndo.get(), action);
    rig.sched.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(service().pendingUndo.get().has_value());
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
    service().remove(notes, true);
    rig.settle(std::chrono::milliseconds(50));
    ASSERT_TRUE(service().pendingUndo.get().has_value());
    const UndoAction action = *service().pendingUndo.get();

    UndoToastView toast(kit, rig.sched, service(), announcer, action);
    toast.show();
    rig.sched.advance(std::chrono::seconds(5));
    toast.button().accessiblePress();
    EXPECT_FALSE(toast.countdown().running());
    rig.settle(std::chrono::seconds(10));
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_FALSE(service().pendingUndo.get().has_value());
}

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
        rig.helper.calls.clear();
        const HelperUnavailable state{"Notes", testing::fixtureNow(), c.reason, 3};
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
        rig.settle(std::chrono::milliseconds(100));
        EXPECT_EQ(rig.helper.calls, std::vector<std::string>{c.call});
        // The remedy leaves the toast; seven seconds after it showed, it goes.
        EXPECT_EQ(service().helperUnavailable.get(), state);
        rig.sched.advance(std::chrono::seconds(7));
        EXPECT_FALSE(service().helperUnavailable.get().has_value());
    }
    EXPECT_EQ(announcer.announced.back(),
              "Approve Velmo's helper to remove Notes. The approval prompt is now open.");
}

// A refusal is the helper's (or the disk's) answer: the toast names what the user did, offers
// no remedy, and carries the reason as its accessible description.
TEST_F(StartupScreenTest, ARefusalSaysWhatTheUserDidWithoutARemedy) {
    using Change = HelperUnavailable::Change;
    const std::pair<std::pair<Change, bool>, QString> cases[] = {
        {{Change::pause, false}, "Couldn't pause Notes"},
        {{Change::reEnable, false}, "Couldn't re-enable Notes"},
        {{Change::remove, false}, "Couldn't remove Notes"},
        {{Change::remove, true}, "Couldn't restore Notes"},
    };
    for (const auto& [change, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        rig.helper.calls.clear();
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
        EXPECT_EQ(announcer.announced.back(), message.toStdString() + ".");
        rig.sched.advance(std::chrono::seconds(7));
        EXPECT_FALSE(service().helperUnavailable.get().has_value()) << "it goes by itself";
        EXPECT_TRUE(rig.helper.calls.empty());
    }
}

TEST_F(StartupScreenTest, ToastsStackByTheirFramesAndCountOnlyWhileShown) {
    QWidget host;
    host.resize(700, 400);
    service().pendingUndo.set(pauseOf("notes", 1));
    service().helperUnavailable.set(HelperUnavailable{"Notes", testing::fixtureNow(),
                                                      HelperUnavailable::Reason::notApproved, 2});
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
    const QRect helperFrame = helper->geometry().marginsRemoved(helper->bleed());
    EXPECT_EQ(undoFrame.top(), windows::SettingsToastStack::kTopPadding);
    EXPECT_EQ(helperFrame.top(), undoFrame.bottom() + 1 + windows::SettingsToastStack::kSpacing);
    EXPECT_LE(std::abs(undoFrame.center().x() - 350), 1);
    EXPECT_TRUE(undo->countdown().running());
    EXPECT_TRUE(helper->timer().running());

    // Another tab: both stop, and the service still holds what they report.
    stack.setShown(false, std::nullopt);
    EXPECT_FALSE(undo->countdown().running());
    EXPECT_FALSE(helper->timer().running());
    rig.sched.advance(std::chrono::seconds(10));
    EXPECT_TRUE(service().pendingUndo.get().has_value());
    EXPECT_TRUE(service().helperUnavailable.get().has_value());
}

// ---- renders ----

int distinctColours(const QImage& img) {
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            colours.insert(img.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

void expectRich(const design::testing::KitFixture::Looks& looks) {
    EXPECT_GE(distinctColours(looks.light), 8);
    EXPECT_GE(distinctColours(looks.dark), 8);
}

TEST_F(StartupScreenTest, ScreenRenders) {
    auto view = makeView();
    showSettled(*view);
    StartupItem sleepy = paused("Sleepy");
    StartupItem fresh = item("Fresh");
    fresh.isNewSinceLastVisit = true;
    publish({heavy("Heavy"), leftover("Gone"), updater("Updater"), sleepy, fresh}, false, 12);
    fit(*view);
    expectRich(renderInBothLooks(*view, "startup-list"));

    view->searchField()->editor().setText(QStringLiteral("nothing like it"));
    pump();
    fit(*view);
    expectRich(renderInBothLooks(*view, "startup-nomatch"));
    view->searchField()->editor().setText(QString());

    publish({}, false, 12);
    fit(*view);
    expectRich(renderInBothLooks(*view, "startup-empty"));

    publish({}, true, 0);
    fit(*view);
    expectRich(renderInBothLooks(*view, "startup-scanning"));
}

TEST_F(StartupScreenTest, ToastRenders) {
    const UndoAction action{
        UndoAction::Kind::removed,       "notes", "Notes", testing::fixtureNow(),
        std::string("/x/notes.desktop"), false,   1};
    UndoToastView undo(kit, rig.sched, service(), announcer, action);
    undo.resize(undo.sizeHint());
    undo.show();
    settle();
    const Looks u = renderInBothLooks(undo, "startup-undo-toast");
    expectRich(u);
    // The capsule's fill, 6 points in from its leading end, half-way down: the same in both looks.
    const QRect frame = QRect(QPoint(0, 0), undo.size()).marginsRemoved(undo.bleed());
    const QPoint inside(frame.left() + 6, frame.center().y());
    EXPECT_TRUE(pixelNear(u.dark, inside.x(), inside.y(), 41, 31, 20));
    EXPECT_TRUE(pixelNear(u.light, inside.x(), inside.y(), 41, 31, 20));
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
