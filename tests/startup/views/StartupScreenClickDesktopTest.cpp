// The screen in a real window on the X server, clicked through xdotool as a person would: after a
// Disable that empties "Worth a look", two more clicks on the same spot reach the same entry and
// no other, since the list holds still while the pointer is on it; once the pointer leaves, the
// sections regroup without scrolling the page, also once the window is focused again. Real
// scheduler, a worker thread, every source on temporary folders.
#include "startup/views/BulkBanner.h"
#include "startup/views/RowButtons.h"
#include "startup/views/SearchField.h"
#include "startup/views/StartupAppRow.h"
#include "startup/views/StartupAppsCard.h"
#include "startup/views/StartupAppsView.h"
#include "startup/views/StartupScreenPieces.h"
#include "startup/views/StartupToasts.h"
#include "tests/startup/views/BusyList.h"
#include "tests/startup/views/LiveScreenRig.h"
#include "tests/support/XClient.h"
#include "windows/settings/SettingsContentArea.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

// Points in failure messages as numbers, not bytes.
inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << p.x() << "," << p.y();
}

namespace velmo::startup {
namespace {

using testing::BusyList;
using UndoAction = StartupItemService::UndoAction;

constexpr int kDeadline = 5000;
// Longer than the undo window.
constexpr int kUndoMs = 10000;
// Longer than the list ever took to regroup after a change reached it.
constexpr int kSettleMs = 800;

bool listsSection(const StartupAppsView& view, const QString& title) {
    const auto headers = view.sectionHeaders();
    return std::any_of(headers.begin(), headers.end(),
                       [&](const SectionHeader* h) { return h->title() == title; });
}

StartupAppRow* rowOf(const StartupAppsView& view, const std::string& id) {
    for (const auto* card : view.cards()) {
        if (auto* row = card->row(id)) {
            return row;
        }
    }
    return nullptr;
}

// A button's capsule on the screen.
QRect onScreen(const RowActionButton& button) {
    const QRect frame = button.frameRect().toRect();
    return {button.mapToGlobal(frame.topLeft()), frame.size()};
}

struct Screen : testing::LiveScreenRig {
    QWidget window;
    windows::SettingsContentArea* area = nullptr;
    StartupAppsView* view = nullptr;

    Screen() {
        BusyList::write(root);
        BusyList::run(registry, processes, shares);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        area = new windows::SettingsContentArea(
            kit, {windows::toastFeed(service.pendingUndo, [this](const UndoAction& a) {
                return new UndoToastView(kit, sched, service, announcer, a);
            })});
        column->addWidget(area);
        view = new StartupAppsView({kit, service, defaults, sched, presenter, icons});
        area->showBody(std::unique_ptr<QWidget>(view), std::nullopt);
        area->toasts().setShown(true, std::nullopt);
        window.resize(640, 720);
    }
    ~Screen() {
        close(window, [this] {
            area->toasts().setShown(false, std::nullopt);
            delete area;
        });
    }
    bool enabledOnDisk(const std::string& id) const {
        return std::filesystem::exists(BusyList::entry(root, id));
    }
    int scrolled() const { return area->scrollArea().verticalScrollBar()->value(); }
    // Where the search field and the banner over the list stand on the screen.
    std::vector<QPoint> top() const {
        std::vector<QPoint> out{view->searchField()->mapToGlobal(QPoint(0, 0))};
        for (const auto* banner : view->banners()) {
            out.push_back(banner->mapToGlobal(QPoint(0, 0)));
        }
        return out;
    }
    void keep(const char* name) {
        window.grab().save(QStringLiteral(VELMO_RENDER_DIR "/") + name + ".png");
    }
};

TEST(StartupScreenClicks, ThreeClicksOnOneSpotAfterADisableChangeNoOtherEntry) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server";
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        GTEST_SKIP() << "needs xdotool";
    }
    Screen screen;
    StartupAppsView& view = *screen.view;
    screen.window.show();
    screen.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen.window, kDeadline));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return listsSection(view, sectionTitle(StartupSection::flagged)) &&
                   rowOf(view, "oldchat") != nullptr;
        },
        kDeadline))
        << "File Indexer is worth a look, Old Chat a leftover";
    // A busy machine may lay the sections out after the rows are there.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen.window.height() < screen.area->bodies().height(); }, kDeadline))
        << "the page scrolls";
    QTest::qWait(kSettleMs);
    screen.keep("startup-desktop-hold-before");
    ASSERT_EQ(screen.scrolled(), 0);
    const std::vector<QPoint> top = screen.top();
    ASSERT_EQ(top.size(), 2u) << "the search field and the leftover banner";

    // The spot: on File Indexer's Disable, and where Old Chat's Remove would come were the
    // leftovers to move up into the first section's place (the same row top, the buttons'
    // common stretch).
    const QRect disable = onScreen(rowOf(view, "fileindexer")->primaryButton());
    const QRect remove = onScreen(rowOf(view, "oldchat")->primaryButton());
    const int left = std::max(disable.left(), remove.left());
    const int right = std::min(disable.right(), remove.right());
    const QPoint spot(left <= right ? (left + right) / 2 : disable.center().x(),
                      disable.center().y());
    ASSERT_TRUE(
        velmo::test::xdotool({"mousemove", QString::number(spot.x()), QString::number(spot.y())}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.holdsStill(); }, kDeadline))
        << "the pointer is on the list";

    ASSERT_TRUE(velmo::test::clickAt(spot));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.enabledOnDisk("fileindexer"); }, kDeadline))
        << "the first click disables File Indexer";
    QTest::qWait(kSettleMs);
    screen.keep("startup-desktop-hold-after-disable");
    EXPECT_TRUE(listsSection(view, sectionTitle(StartupSection::flagged)))
        << "the sections wait for the pointer to leave";

    ASSERT_TRUE(velmo::test::clickAt(spot));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.enabledOnDisk("fileindexer"); }, kDeadline))
        << "the second click enables File Indexer again";
    QTest::qWait(kSettleMs);
    ASSERT_TRUE(velmo::test::clickAt(spot));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.enabledOnDisk("fileindexer"); }, kDeadline))
        << "the third click disables it again";
    QTest::qWait(kSettleMs);
    screen.keep("startup-desktop-hold-after-three-clicks");

    // Nothing else changed.
    for (const auto& id : BusyList::ids()) {
        if (id != "fileindexer") {
            EXPECT_TRUE(screen.enabledOnDisk(id)) << id << " was changed";
        }
    }
    ASSERT_TRUE(screen.service.pendingUndo.get().has_value());
    EXPECT_EQ(screen.service.pendingUndo.get()->itemID, "fileindexer");
    // The hand stays on the list until the undo window has passed, and its toast gone.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !screen.service.pendingUndo.get().has_value(); }, kUndoMs));
    QTest::qWait(kSettleMs);

    // Away from the list, the sections regroup: File Indexer is light while paused.
    const QRect frame = screen.window.frameGeometry();
    const QPoint away(frame.right() + 40 < 1280 ? frame.right() + 40 : frame.left() - 40,
                      frame.center().y());
    ASSERT_TRUE(
        velmo::test::xdotool({"mousemove", QString::number(away.x()), QString::number(away.y())}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !listsSection(view, sectionTitle(StartupSection::flagged)); }, kDeadline));
    ASSERT_NE(rowOf(view, "fileindexer"), nullptr);
    EXPECT_FALSE(view.holdsStill());
    QTest::qWait(kSettleMs);
    screen.keep("startup-desktop-hold-regrouped");
    // The page did not scroll to the entry's new place, nor anywhere: the search field and the
    // banner are where they were; the focus the clicks gave stays with File Indexer.
    EXPECT_EQ(screen.scrolled(), 0);
    EXPECT_EQ(screen.top(), top);
    EXPECT_EQ(QApplication::focusWidget(), &rowOf(view, "fileindexer")->primaryButton());

    // Another window takes the focus, and the screen's window is focused again.
    QWidget other;
    other.setGeometry(frame.right() + 20, frame.top(), 200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, kDeadline));
    screen.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen.window, kDeadline));
    QTest::qWait(kSettleMs);
    screen.keep("startup-desktop-hold-focused-again");
    EXPECT_EQ(screen.scrolled(), 0);
    EXPECT_EQ(screen.top(), top);
    EXPECT_EQ(QApplication::focusWidget(), &rowOf(view, "fileindexer")->primaryButton());
}

} // namespace
} // namespace velmo::startup
