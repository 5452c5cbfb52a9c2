#include "platform/linux/QtStatusItemHost.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using velmo::platform::QtStatusItemHost;
using velmo::platform::StatusMenuItem;

namespace {

// The menu as the toolkit shows it: opened through the host, read, then closed again.
QList<QAction*> openMenu(QtStatusItemHost& host) {
    host.popUpMenu();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) {
        return {};
    }
    const QList<QAction*> actions = menu->actions();
    menu->hide();
    return actions;
}

std::vector<std::string> titles(const QList<QAction*>& actions) {
    std::vector<std::string> out;
    for (const QAction* a : actions) {
        out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    }
    return out;
}

struct Source {
    bool restartable = false;
    bool updates = false;
    std::vector<std::string> ran;

    std::vector<StatusMenuItem> items() {
        const std::string tag = restartable ? "second" : "first";
        std::vector<StatusMenuItem> menu;
        StatusMenuItem restart{"Restart Panel", [this, tag] { ran.push_back(tag); }, restartable,
                               ""};
        menu.push_back(restart);
        menu.push_back(StatusMenuItem::separator());
        if (updates) {
            menu.push_back({"Check for Updates\u2026", {}, true, ""});
        }
        menu.push_back({"Quit Velmo", {}, true, "Ctrl+Q"});
        return menu;
    }
};

// Each opening reads the menu again. Entries that read as before are the same entries, with the
// state and action of the latest reading: a tray host that exported them sees nothing move under
// a menu it is opening. An entry added or gone makes the menu anew.
TEST(QtStatusItemHost, EachOpeningReadsTheMenuAgainKeepingEntriesThatReadTheSame) {
    Source source;
    QtStatusItemHost host;
    host.setMenuSource([&source] { return source.items(); });

    const QList<QAction*> first = openMenu(host);
    ASSERT_EQ(titles(first), (std::vector<std::string>{"Restart Panel", "-", "Quit Velmo"}));
    EXPECT_FALSE(first[0]->isEnabled());
    EXPECT_EQ(first[2]->shortcut(), QKeySequence("Ctrl+Q"));

    std::vector<QPointer<QAction>> kept(first.begin(), first.end());
    source.restartable = true;
    const QList<QAction*> second = openMenu(host);
    ASSERT_EQ(second.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(kept[i] != nullptr && kept[i] == second[i]) << "entry " << i << " made anew";
    }
    EXPECT_TRUE(second[0]->isEnabled());
    second[0]->trigger();
    EXPECT_EQ(source.ran, std::vector<std::string>{"second"}); // the latest action alone, once

    source.updates = true;
    const QList<QAction*> third = openMenu(host);
    EXPECT_EQ(titles(third), (std::vector<std::string>{"Restart Panel", "-",
                                                       "Check for Updates\u2026", "Quit Velmo"}));
    ASSERT_EQ(third.size(), 4);
    EXPECT_TRUE(third[0]->isEnabled());
    EXPECT_EQ(third[3]->shortcut(), QKeySequence("Ctrl+Q"));
}

} // namespace
