#pragma once

#include <QApplication>

namespace velmo::app {

// The program's entry type: a QApplication that opens no window of its own, does not quit when
// its last window closes, and runs until asked to quit (the menu, SIGTERM or SIGINT).
class VelmoApp {
public:
    VelmoApp(int& argc, char** argv);

    int run();

private:
    void watchTerminationSignals();

    QApplication app_;
};

} // namespace velmo::app
