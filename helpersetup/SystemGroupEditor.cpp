#include "helpersetup/SystemGroupEditor.h"

#include "protocol/GroupMembership.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    return protocol::lookUpGroupId(group);
}

PrimaryGroupOwner findPrimaryGroupOwner(gid_t gid, const NextAccount& next) {
    // An account too large for the buffer is read again with a larger one, up to the buffer's
    // limit; one larger still fails the look like any other error.
    std::vector<char> buf;
    passwd pw{};
    while (true) {
        passwd* found = nullptr;
        const int rc = protocol::withGrowingBuffer(
            buf, [&](char* data, std::size_t size) { return next(&pw, data, size, &found); });
        if (rc == ENOENT || (rc == 0 && found == nullptr)) {
            return {};
        }
        if (rc == ERANGE) {
            return {std::nullopt,
                    "an account does not fit in " + std::to_string(buf.size() / 1024) + " KiB"};
        }
        if (rc != 0) {
            return {std::nullopt, std::strerror(rc)};
        }
        if (found->pw_gid == gid) {
            return {found->pw_name, std::nullopt};
        }
    }
}

PrimaryGroupOwner SystemGroupEditor::primaryGroupOwner(gid_t gid) {
    // Every account the system knows, through NSS as login sees them. The tool is
    // single-threaded, so the database's one shared cursor is ours alone.
    ::setpwent();
    auto result =
        findPrimaryGroupOwner(gid, [](passwd* pw, char* data, std::size_t size, passwd** found) {
            return ::getpwent_r(pw, data, size, found);
        });
    ::endpwent();
    return result;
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
