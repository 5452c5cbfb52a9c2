// A regroup scrolls nothing the user did not scroll: the Sneaky Apps page in the settings
// window's scroll area, shorter than its list, over the real startup service (temporary folders,
// fakes, virtual time). Once the pointer lets the list go, what stood at the top of the view
// stands there still, and the focus a click gave an entry's button stays with that entry, also
// once the window is focused again.
#include "startup/views/SearchField.h"
#include "tests/startup/views/ScrolledPage.h"
#include "tests/startup/views/StartupScreenFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QString>
#include <QWheelEvent>
#include <filesystem>
#include <functional>

namespace velmo::startup {
namespace {

using testing::BusyList;
using testing::pointerEnters;
using testing::rowOf;
using testing::ScrolledPage;
using testing::StartupScreenTest;
using testing::titles;

constexpr int kWindowHeight = 600;

// How the pointer lets the list go.
enum class LetGo { pointerLeaves, pointerOnSearch, windowDeactivates };

void keep(ScrolledPage& page, const QString& name) {
    page.area.grab().save(QStringLiteral(VELMO_RENDER_DIR "/") + name + ".png");
}

// File Indexer's Disable empties "Worth a look", the section over the leftovers: once let go, it
// is listed with the light ones, further down. The page stands at its top, or scrolled so that
// File Indexer's row is the first thing in view; Qt counts the window active or not (it does not
// for the settings window opened from the popover). Whatever lets the list go, the page does not
// jump to the focused entry's new place or anywhere else: at the top the search field and the
// banner stay in view where they were; scrolled, the acted-on row stays where it stood on
// screen. The focus stays with File Indexer's button, and giving the window the focus again
// scrolls nothing either.
TEST_F(StartupScreenTest, TheSectionsRegroupWithoutScrollingThePage) {
    struct Case {
        const char* name;
        bool active;
        LetGo letGo;
        bool atRow;
    };
    const std::function<void()> update = [this] { pumpAndLayOut(); };
    for (const Case& c :
         {Case{"top, inactive, leaves", false, LetGo::pointerLeaves, false},
          Case{"top, active, leaves", true, LetGo::pointerLeaves, false},
          Case{"top, active, onto the search", true, LetGo::pointerOnSearch, false},
          Case{"top, active, deactivates", true, LetGo::windowDeactivates, false},
          Case{"at the row, inactive, leaves", false, LetGo::pointerLeaves, true},
          Case{"at the row, active, leaves", true, LetGo::pointerLeaves, true},
          Case{"at the row, active, deactivates", true, LetGo::windowDeactivates, true}}) {
        SCOPED_TRACE(c.name);
        // File Indexer enabled again.
        std::filesystem::remove(BusyList::entry(root, "fileindexer") + ".velmo-disabled");
        listBusy();
        ScrolledPage page(kit, makeView());
        StartupAppsView& view = *page.view;
        update();
        page.area.resize(560, kWindowHeight);
        QApplication::setActiveWindow(c.active ? &page.area : nullptr);
        update();
        if (c.active && !view.isActiveWindow()) {
            GTEST_SKIP() << "the offscreen platform activated no window";
        }
        ASSERT_NE(view.searchField(), nullptr);
        ASSERT_EQ(view.banners().size(), 1u);
        StartupAppRow* indexer = rowOf(view, "fileindexer");
        ASSERT_NE(indexer, nullptr);
        const int offset = c.atRow ? page.yInView(*indexer) : 0;
        page.bar.setValue(offset);
        ASSERT_EQ(page.bar.value(), offset);
        pointerEnters(view);
        ASSERT_TRUE(view.holdsStill());
        const int searchY = page.yInView(*view.searchField());
        const int bannerY = page.yInView(*view.banners()[0]);
        const int rowY = page.yInView(*indexer);
        const QString render = QStringLiteral("startup-regroup-scroll-") +
                               (c.atRow ? QStringLiteral("row") : QStringLiteral("top"));
        keep(page, render + "-before");

        page.click(update, indexer->primaryButton());
        ASSERT_FALSE(indexer->item().isEnabled);
        ASSERT_EQ(page.bar.value(), offset) << "held, nothing moves";

        if (c.letGo == LetGo::pointerLeaves) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&view, &leave);
        } else if (c.letGo == LetGo::pointerOnSearch) {
            pointerEnters(*view.searchField());
        } else {
            QApplication::setActiveWindow(nullptr);
        }
        update();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        update();
        ASSERT_FALSE(view.holdsStill());
        ASSERT_EQ(titles(view), (std::vector<QString>{"Leftover · safe to remove +hint",
                                                      "Light footprint · no action needed"}));
        keep(page, render + "-after");

        const auto expectStill = [&](const char* when) {
            SCOPED_TRACE(when);
            StartupAppRow* moved = rowOf(view, "fileindexer");
            ASSERT_NE(moved, nullptr);
            if (c.atRow) {
                EXPECT_EQ(page.yInView(*moved), rowY) << "the acted-on row stays where it stood";
            } else {
                EXPECT_EQ(page.bar.value(), 0);
                EXPECT_EQ(page.yInView(*view.searchField()), searchY);
                ASSERT_EQ(view.banners().size(), 1u);
                EXPECT_EQ(page.yInView(*view.banners()[0]), bannerY);
            }
            EXPECT_EQ(page.area.focusWidget(), &moved->primaryButton())
                << "the focus stays with the entry";
        };
        expectStill("let go");
        const int value = page.bar.value();

        // Focused again.
        QApplication::setActiveWindow(nullptr);
        update();
        QApplication::setActiveWindow(&page.area);
        update();
        expectStill("focused again");
        EXPECT_EQ(page.bar.value(), value);
        EXPECT_EQ(QApplication::focusWidget(), &rowOf(view, "fileindexer")->primaryButton());
        QApplication::setActiveWindow(nullptr);
    }
}

// Old Chat's Remove empties the leftover section; the user then scrolls on, so the section is
// above the view. Once let go, the section goes and the rows below close up, but what is in the
// view stays where it stood. What the user scrolls next is theirs: a later change of layout (the
// window made narrower) does not pull the page back.
TEST_F(StartupScreenTest, ASectionGoingAboveTheViewMovesNothingInIt) {
    const std::function<void()> update = [this] { pumpAndLayOut(); };
    listBusy();
    ScrolledPage page(kit, makeView());
    StartupAppsView& view = *page.view;
    update();
    page.area.resize(560, kWindowHeight);
    update();
    pointerEnters(view);
    StartupAppRow* chat = rowOf(view, "oldchat");
    ASSERT_NE(chat, nullptr);
    page.click(update, chat->primaryButton());
    if (!presenter.questions.empty()) {
        presenter.answer(true);
        update();
    }
    ASSERT_TRUE(chat->leaving());

    StartupAppRow* light = rowOf(view, BusyList::lightId(2));
    ASSERT_NE(light, nullptr);
    page.bar.setValue(page.bar.value() + page.yInView(*light) - 20);
    ASSERT_EQ(page.yInView(*light), 20);
    keep(page, "startup-regroup-scroll-section-going");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    update();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    update();
    ASSERT_EQ(titles(view),
              (std::vector<QString>{"Worth a look +hint", "Light footprint · no action needed"}));
    keep(page, "startup-regroup-scroll-section-gone");
    EXPECT_EQ(rowOf(view, BusyList::lightId(2)), light);
    EXPECT_EQ(page.yInView(*light), 20);

    const int before = page.bar.value();
    const QPoint at(100, 100);
    QWheelEvent wheel(at, page.scroll.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(page.scroll.viewport(), &wheel);
    const int scrolled = page.bar.value();
    ASSERT_GT(scrolled, before) << "the wheel scrolled the page";
    page.area.resize(420, kWindowHeight);
    update();
    EXPECT_EQ(page.bar.value(), scrolled);
}

// Counts the focus coming and going on a widget.
struct FocusEvents final : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            ++count;
        }
        return false;
    }
};

// A rescan regroups the sections with the focus on a row that stays where it is: the focus is
// left alone, with no going and coming back that a screen reader would read out again.
TEST_F(StartupScreenTest, ARegroupLeavesAFocusThatStaysPut) {
    const std::function<void()> update = [this] { pumpAndLayOut(); };
    listBusy();
    ScrolledPage page(kit, makeView());
    update();
    page.area.resize(560, kWindowHeight);
    QApplication::setActiveWindow(&page.area);
    update();
    if (!page.view->isActiveWindow()) {
        GTEST_SKIP() << "the offscreen platform activated no window";
    }
    StartupAppRow* light = rowOf(*page.view, BusyList::lightId(1));
    ASSERT_NE(light, nullptr);
    light->primaryButton().setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), &light->primaryButton());
    FocusEvents events;
    light->primaryButton().installEventFilter(&events);

    root.write("home/.config/autostart/newcomer.desktop",
               test::desktopEntry("Newcomer", "/bin/true"));
    service().startScan();
    update();
    ASSERT_NE(rowOf(*page.view, "newcomer"), nullptr) << "the sections regrouped";
    EXPECT_EQ(QApplication::focusWidget(), &light->primaryButton());
    EXPECT_EQ(events.count, 0);
    QApplication::setActiveWindow(nullptr);
}

} // namespace
} // namespace velmo::startup
