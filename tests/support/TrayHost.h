#pragma once

#include "tests/support/FakeStatusNotifierWatcher.h"
#include "tests/support/PrivateBus.h"

#include <QString>
#include <memory>

namespace velmo::test {

// A tray host of the test's own on the built app's bus. The app registers its item with it, and
// the item is answered from the app's main loop: an answer shows that everything the app did
// before it last went back to that loop (its launch, say) is done.
class TrayHost {
public:
    explicit TrayHost(PrivateBus& bus);
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // The item's bus name, once the app has registered it; empty if it has not within `ms`.
    QString waitForItem(int ms);
    // The app's main loop answered a call made now to its item (registered by then).
    bool appAnswers(int ms);
    // What a tray host does on a click on the item: its Activate, at a point on the screen. True
    // once the app has answered.
    bool activate(int ms, int x = 0, int y = 0);

private:
    PrivateBus& bus_;
    FakeStatusNotifierWatcher* watcher_; // owned by service_
    std::unique_ptr<BusService> service_;
    QString item_;
};

} // namespace velmo::test
