#include "runtime/Log.h"
#include "tests/startup/property/Sequence.h"

#include <gtest/gtest.h>

#include <sstream>

namespace velmo::startup::property {
namespace {

// The shortest sequences the random check found, each breaking a rule on the day it was found.
// A case whose name starts with DISABLED_ awaits its fix: run them with
// --gtest_also_run_disabled_tests to see where each stands.
void expectEveryRuleHolds(const Steps& steps, const LeaveOut& leaveOut = {}) {
    runtime::Log::setSink([](runtime::LogLevel, std::string_view, std::string_view) {});
    std::ostringstream trace;
    const auto v = replay(steps, leaveOut, &trace);
    runtime::Log::setSink({});
    EXPECT_FALSE(v) << (v ? v->rule + " after step " + std::to_string(v->step) + ": " + v->detail
                          : std::string())
                    << "\n"
                    << trace.str();
}

// A removal deletes, once its undo window has passed, only what it moved aside itself: an older
// removal's backup of the paused copy, left when the app quit, is not its to delete; and its
// undo brings back only what it moved, not that backup as a paused copy that was never there.
TEST(StartupPropertyCases, DISABLED_ARemovalDeletesAndRestoresOnlyWhatItMoved) {
    const Steps setup{put(Place::user, "a.desktop"),
                      put(Place::user, "a.desktop.velmo-disabled.velmo-removed"), rescan(),
                      settle(), removeRow("a")};
    expectEveryRuleHolds(setup);
    Steps undone = setup;
    undone.push_back(undo());
    expectEveryRuleHolds(undone);
}

} // namespace
} // namespace velmo::startup::property
