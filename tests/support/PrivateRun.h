#pragma once

#include <QString>
#include <optional>
#include <string>

namespace velmo::test {

// The program that runs another with a /run of its own, where the folder of the helper's socket
// is empty (PrivateRunTool.cpp): `privateRunner() PROGRAM ARGS...`.
QString privateRunner();

// Why no such /run can be made here, or nothing when it can. A test that would start the app
// skips with this reason rather than run it where the machine's helper answers.
const std::optional<std::string>& privateRunUnavailable();

} // namespace velmo::test
