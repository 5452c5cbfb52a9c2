#include "helpersetup/SystemGroupEditor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::setup {

std::optional<std::string> runTool(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char lang[] = "LC_ALL=C";
    char* envp[] = {path, lang, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return "Failed to launch " + argv[0] + ": " + std::strerror(rc);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return argv[0] + ": " + std::strerror(errno);
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return std::nullopt;
    }
    if (WIFEXITED(status)) {
        return argv[0] + " exited with status " + std::to_string(WEXITSTATUS(status));
    }
    return argv[0] + " was killed by a signal";
}

std::optional<gid_t> SystemGroupEditor::groupId(const std::string& group) {
    struct group gr {};
    struct group* found = nullptr;
    std::vector<char> buf(16384);
    if (::getgrnam_r(group.c_str(), &gr, buf.data(), buf.size(), &found) != 0 || !found) {
        return std::nullopt;
    }
    return found->gr_gid;
}

std::optional<std::string> SystemGroupEditor::primaryGroupOwner(gid_t gid) {
    // Every account the system knows, through NSS as login sees them. The tool is
    // single-threaded, so the database's one shared cursor is ours alone.
    std::optional<std::string> owner;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    ::setpwent();
    while (::getpwent_r(&pw, buf.data(), buf.size(), &found) == 0 && found) {
        if (found->pw_gid == gid) {
            owner = found->pw_name;
            break;
        }
    }
    ::endpwent();
    return owner;
}

std::optional<std::string> SystemGroupEditor::addSystemGroup(const std::string& group) {
    return runTool({"/usr/sbin/addgroup", "--system", "--quiet", group});
}

std::optional<std::string> SystemGroupEditor::addUserToGroup(const std::string& user,
                                                             const std::string& group) {
    // "--" ends option parsing: a user name can never be read as a flag.
    return runTool({"/usr/sbin/adduser", "--quiet", "--", user, group});
}

std::optional<std::string> SystemGroupEditor::enableHelperSocket() {
    return runTool({"/usr/bin/systemctl", "enable", "--now", "velmo-helper.socket"});
}

} // namespace velmo::setup
