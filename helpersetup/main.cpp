#include "helpersetup/SetupCore.h"
#include "helpersetup/SystemGroupEditor.h"
#include "protocol/GroupMembership.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace velmo::setup;
    SetupEnvironment env;
    env.effectiveUid = ::geteuid();
    if (const char* v = std::getenv("PKEXEC_UID")) {
        env.pkexecUid = v;
    }
    env.userName = [](uid_t uid) { return velmo::protocol::lookUpUserName(uid); };
    env.systemGids = velmo::protocol::readSystemGidRange();
    SystemGroupEditor editor;
    const auto result = runSetup(argc, argv, env, editor);
    std::fprintf(result.exit == SetupExit::ok ? stdout : stderr, "%s\n", result.message.c_str());
    return static_cast<int>(result.exit);
}
