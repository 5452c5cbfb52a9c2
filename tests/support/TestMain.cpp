#include "tests/support/SkipRecord.h"

#include <gtest/gtest.h>

#ifdef VELMO_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// Every test program has a Qt application object, so code that needs an event loop can run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    velmo::test::recordSkipsWhereAsked();
    // Test discovery runs the program without the test's environment: draw offscreen unless
    // told otherwise.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
