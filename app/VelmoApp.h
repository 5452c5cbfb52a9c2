#pragma once

#include <QApplication>
#include <memory>

namespace velmo::app {

class Services;

// The program's entry type: a QApplication that opens no window of its own, does not quit when
// its last window closes, and runs until asked to quit (the menu, SIGTERM or SIGINT).
class VelmoApp {
public:
    VelmoApp(int& argc, char** argv);
    ~VelmoApp();

    int run();

private:
    void watchTerminationSignals();

    QApplication app_;
    std::unique_ptr<Services> services_;
};

} // namespace velmo::app
