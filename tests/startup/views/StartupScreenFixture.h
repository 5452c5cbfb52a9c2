#pragma once

// The Sneaky Apps screen over the real startup service on temporary folders, fakes and virtual
// time, for the screen's tests.
#include "platform/fake/FakeAnnouncer.h"
#include "startup/views/StartupAppRow.h"
#include "startup/views/StartupAppsCard.h"
#include "startup/views/StartupAppsView.h"
#include "startup/views/StartupScreenPieces.h"
#include "tests/startup/StartupRig.h"
#include "tests/startup/views/BusyList.h"
#include "tests/startup/views/StartupViewsFixture.h"

#include <QCoreApplication>
#include <QLayout>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace velmo::startup::testing {

// Named as the suite, and in no unnamed namespace: the suite's tests live in more than one file,
// and a suite has one fixture type.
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
        BusyList::write(root);
        BusyList::run(rig.registry, rig.processes, rig.shares);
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

inline std::vector<QString> titles(const StartupAppsView& v) {
    std::vector<QString> out;
    for (auto* h : v.sectionHeaders()) {
        out.push_back(h->title() + (h->showsSortHint() ? QStringLiteral(" +hint") : QString()));
    }
    return out;
}

} // namespace velmo::startup::testing
