#pragma once

#include "app/TerminationSignals.h"

#include <QApplication>
#include <functional>

namespace velmo::app {

// The program's entry type: a QApplication that opens no window of its own, does not quit when
// its last window closes, and runs until asked to quit (the menu, SIGTERM or SIGINT).
class VelmoApp {
public:
    VelmoApp(int& argc, char** argv);

    // What SIGTERM and SIGINT ask for; until set, they end the loop at once.
    void setTerminationHandler(std::function<void()> handler);
    int run();

private:
    QApplication app_;
    TerminationSignals signals_;
};

} // namespace velmo::app
