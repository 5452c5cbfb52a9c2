#pragma once

#include <QString>
#include <optional>
#include <string>

namespace velmo::test {

// The program that runs another with a /run of its own, where the folder of the helper's socket
// is empty (PrivateRunTool.cpp): `privateRunner() PROGRAM ARGS...`.
QString privateRunner();

// Why no such /run can be made here, or nothing when it can. A test that would start the app
// does not start it then: see VELMO_SKIP_WITHOUT_PRIVATE_RUN.
const std::optional<std::string>& privateRunUnavailable();

// What a test that starts the app does about that: run; skip, saying why; or, under CI (CI=true
// or 1), fail with the reason, since there a run whose desktop tests all skipped would pass
// green without having run them.
struct PrivateRunVerdict {
    enum class Act { run, skip, fail };
    Act act = Act::run;
    std::string reason;
};
PrivateRunVerdict privateRunVerdict(const std::optional<std::string>& unavailable,
                                    const char* ciVariable);
// Here, in this process's environment.
PrivateRunVerdict privateRunVerdict();

} // namespace velmo::test
