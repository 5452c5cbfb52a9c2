#pragma once

#include "tests/support/TempDir.h"

#include <cstdlib>

namespace velmo::test {

// Keeps the client library away from the user's own PulseAudio files: its cookie and client
// configuration come from a temporary folder, and it never starts a server of its own.
class PulseClientEnv {
public:
    PulseClientEnv() {
        ::setenv("PULSE_COOKIE", dir_.file("cookie").c_str(), 1);
        ::setenv("PULSE_CLIENTCONFIG", dir_.write("client.conf", "autospawn = no\n").c_str(), 1);
    }

private:
    TempDir dir_;
};

} // namespace velmo::test
