#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Runs the built tool with only the given environment; returns its exit status.
int runTool(std::vector<std::string> args, std::vector<std::string> env) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VELMO_SETUP_EXE));
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, VELMO_SETUP_EXE, nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

} // namespace

// Only refusals: a run that got through would change the host's groups.
TEST(SetupBinary, RefusesWithoutTouchingAnything) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int rootExit;
    };
    const Case cases[] = {
        {"no verb", {}, {"PKEXEC_UID=1000"}, 64},
        {"no PKEXEC_UID", {"approve"}, {}, 78},
        {"non-numeric uid", {"approve"}, {"PKEXEC_UID=ann"}, 65},
        {"root", {"approve"}, {"PKEXEC_UID=0"}, 69},
        {"unknown uid", {"approve"}, {"PKEXEC_UID=4123456789"}, 67},
    };
    for (const auto& c : cases) {
        // Were that uid a user here, the run would change the host's groups: never try it.
        if (std::string(c.name) == "unknown uid" && ::getpwuid(4123456789U) != nullptr) {
            continue;
        }
        const int expected = root || c.rootExit == 64 ? c.rootExit : 77;
        EXPECT_EQ(runTool(c.args, c.env), expected) << c.name;
    }
}
