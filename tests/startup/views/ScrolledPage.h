#pragma once

// The Sneaky Apps page in the settings window's own scroll area, and where its pieces stand, for
// the tests of a list that holds still and scrolls only when the user scrolls it.
#include "startup/views/BulkBanner.h"
#include "startup/views/StartupAppRow.h"
#include "startup/views/StartupAppsCard.h"
#include "startup/views/StartupAppsView.h"
#include "startup/views/StartupScreenPieces.h"
#include "windows/settings/SettingsContentArea.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace velmo::startup::testing {

// Where each row, header and banner stands in the view, by id, "header <title>" and
// "banner <n>"; rows leaving count too.
inline std::map<std::string, QRect> places(const StartupAppsView& view) {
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

// The shown row of that id, in whichever card lists it.
inline StartupAppRow* rowOf(const StartupAppsView& view, const std::string& id) {
    for (const auto* card : view.cards()) {
        if (auto* row = card->row(id)) {
            return row;
        }
    }
    return nullptr;
}

// The pointer comes onto the list, as Qt tells a widget.
inline void pointerEnters(QWidget& list) {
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
    // Where `w` stands in the scroll area's view, from its top edge.
    int yInView(const QWidget& w) const { return w.mapTo(scroll.viewport(), QPoint(0, 0)).y(); }
};

} // namespace velmo::startup::testing
