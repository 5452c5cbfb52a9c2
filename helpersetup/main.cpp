#include "helpersetup/SetupCore.h"
#include "helpersetup/SystemGroupEditor.h"

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    using namespace velmo::setup;
    SetupEnvironment env;
    env.effectiveUid = ::geteuid();
    if (const char* v = std::getenv("PKEXEC_UID")) {
        env.pkexecUid = v;
    }
    env.userName = [](uid_t uid) -> std::optional<std::string> {
        passwd pw{};
        passwd* found = nullptr;
        std::vector<char> buf(16384);
        if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) {
            return std::nullopt;
        }
        return std::string(found->pw_name);
    };
    env.systemGids = velmo::protocol::readSystemGidRange();
    SystemGroupEditor editor;
    const auto result = runSetup(argc, argv, env, editor);
    std::fprintf(result.exit == SetupExit::ok ? stdout : stderr, "%s\n", result.message.c_str());
    return static_cast<int>(result.exit);
}
