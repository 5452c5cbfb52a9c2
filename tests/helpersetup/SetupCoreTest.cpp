#include "helpersetup/SetupCore.h"
#include "helpersetup/SystemGroupEditor.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace velmo::setup;
namespace protocol = velmo::protocol;

namespace {

// A group database of its own: the groups by name and the accounts' primary groups.
class FakeGroupEditor final : public GroupEditor {
public:
    std::optional<gid_t> groupId(const std::string& g) override {
        calls.push_back("exists " + g);
        const auto it = groups.find(g);
        return it == groups.end() ? std::nullopt : std::optional<gid_t>(it->second);
    }
    PrimaryGroupOwner primaryGroupOwner(gid_t gid) override {
        for (const auto& [user, primary] : primaryGroups) {
            if (primary == gid) {
                return {user, std::nullopt};
            }
        }
        return {std::nullopt, accountsError};
    }
    std::optional<std::string> addSystemGroup(const std::string& g) override {
        calls.push_back("addgroup " + g);
        return failOn == "addgroup" ? std::optional<std::string>("boom") : std::nullopt;
    }
    std::optional<std::string> addUserToGroup(const std::string& u, const std::string& g) override {
        calls.push_back("adduser " + u + " " + g);
        return failOn == "adduser" ? std::optional<std::string>("boom") : std::nullopt;
    }
    std::optional<std::string> enableHelperSocket() override {
        calls.emplace_back("enable");
        return failOn == "enable" ? std::optional<std::string>("boom") : std::nullopt;
    }
    std::map<std::string, gid_t> groups;
    std::map<std::string, gid_t> primaryGroups = {{"ann", 1000}, {"bob", 1001}};
    // Set: the accounts could not all be read.
    std::optional<std::string> accountsError;
    std::string failOn;
    std::vector<std::string> calls;
};

SetupEnvironment env(uid_t euid, std::optional<std::string> pkexecUid) {
    SetupEnvironment e;
    e.effectiveUid = euid;
    e.pkexecUid = std::move(pkexecUid);
    e.userName = [](uid_t uid) -> std::optional<std::string> {
        if (uid == 1000) {
            return "ann";
        }
        return std::nullopt;
    };
    return e;
}

SetupResult run(const SetupEnvironment& e, FakeGroupEditor& ed,
                std::vector<const char*> args = {"velmo-helper-setup", "approve"}) {
    return runSetup(static_cast<int>(args.size()), args.data(), e, ed);
}

} // namespace

TEST(SetupCore, RefusalsTouchNothing) {
    struct Case {
        const char* name;
        SetupEnvironment env;
        std::vector<const char*> args;
        SetupExit exit;
    };
    const std::vector<const char*> approve = {"velmo-helper-setup", "approve"};
    const Case cases[] = {
        {"no verb", env(0, "1000"), {"velmo-helper-setup"}, SetupExit::usage},
        {"other verb", env(0, "1000"), {"velmo-helper-setup", "remove"}, SetupExit::usage},
        {"extra argument",
         env(0, "1000"),
         {"velmo-helper-setup", "approve", "bob"},
         SetupExit::usage},
        {"not root", env(1000, "1000"), approve, SetupExit::notRoot},
        {"no PKEXEC_UID", env(0, std::nullopt), approve, SetupExit::notThroughPkexec},
        {"empty uid", env(0, ""), approve, SetupExit::badUid},
        {"non-numeric", env(0, "ann"), approve, SetupExit::badUid},
        {"trailing text", env(0, "1000x"), approve, SetupExit::badUid},
        {"negative", env(0, "-1"), approve, SetupExit::badUid},
        {"too large", env(0, "99999999999"), approve, SetupExit::badUid},
        {"root", env(0, "0"), approve, SetupExit::forRoot},
        {"unknown uid", env(0, "4242"), approve, SetupExit::unknownUser},
    };
    for (const auto& c : cases) {
        FakeGroupEditor ed;
        const auto r = run(c.env, ed, c.args);
        EXPECT_EQ(r.exit, c.exit) << c.name << ": " << r.message;
        EXPECT_FALSE(r.message.empty()) << c.name;
        EXPECT_TRUE(ed.calls.empty()) << c.name;
    }
}

TEST(SetupCore, ApprovalCreatesTheGroupOnlyWhenMissingThenAddsTheUserAndEnablesTheSocket) {
    FakeGroupEditor fresh;
    EXPECT_EQ(run(env(0, "1000"), fresh).exit, SetupExit::ok);
    EXPECT_EQ(fresh.calls, (std::vector<std::string>{"exists velmo", "addgroup velmo",
                                                     "adduser ann velmo", "enable"}));

    FakeGroupEditor existing;
    existing.groups["velmo"] = 996;
    EXPECT_EQ(run(env(0, "1000"), existing).exit, SetupExit::ok);
    EXPECT_EQ(existing.calls,
              (std::vector<std::string>{"exists velmo", "adduser ann velmo", "enable"}));
}

TEST(SetupCore, AFailedStepStopsThereAndSaysWhy) {
    for (const std::string step : {"addgroup", "adduser", "enable"}) {
        FakeGroupEditor ed;
        ed.failOn = step;
        const auto r = run(env(0, "1000"), ed);
        EXPECT_EQ(r.exit, SetupExit::toolFailed) << step;
        EXPECT_NE(r.message.find("boom"), std::string::npos) << step;
        EXPECT_EQ(ed.calls.back().rfind(step, 0), 0u) << step; // nothing ran after it
    }
}

TEST(SetupCore, AnExistingGroupIsUsedOnlyIfItIsARealSystemGroup) {
    struct Case {
        const char* name;
        gid_t gid;
        std::map<std::string, gid_t> primaryGroups;
        std::optional<std::string> accountsError;
        protocol::GidRange systemGids;
        SetupExit exit;
        std::string message;
    };
    const std::string fix = "; remove or renumber it, then approve again";
    const Case cases[] = {
        {"a system group", 996, {{"ann", 1000}}, {}, {}, SetupExit::ok, ""},
        {"a user's own group",
         1002,
         {{"ann", 1000}, {"velmo", 1002}},
         {},
         {},
         SetupExit::untrustedGroup,
         "the existing group velmo (gid 1002) is not a system group (100-999)" + fix},
        {"outside a narrower range",
         996,
         {},
         {},
         {100, 499},
         SetupExit::untrustedGroup,
         "the existing group velmo (gid 996) is not a system group (100-499)" + fix},
        {"inside a wider range", 1500, {}, {}, {100, 1999}, SetupExit::ok, ""},
        {"below the range",
         50,
         {},
         {},
         {},
         SetupExit::untrustedGroup,
         "the existing group velmo (gid 50) is not a system group (100-999)" + fix},
        {"a system account's primary group",
         996,
         {{"ann", 1000}, {"velmod", 996}},
         {},
         {},
         SetupExit::untrustedGroup,
         "the existing group velmo is the primary group of velmod" + fix},
        {"accounts that could not all be read",
         996,
         {{"ann", 1000}},
         "Input/output error",
         {},
         SetupExit::accountsUnreadable,
         "cannot tell whether the existing group velmo is an account's primary group: the "
         "accounts could not all be read (Input/output error); approve again once they can"},
    };
    for (const auto& c : cases) {
        FakeGroupEditor ed;
        ed.groups["velmo"] = c.gid;
        ed.primaryGroups = c.primaryGroups;
        ed.accountsError = c.accountsError;
        auto e = env(0, "1000");
        e.systemGids = c.systemGids;
        const auto r = run(e, ed);
        EXPECT_EQ(r.exit, c.exit) << c.name << ": " << r.message;
        if (c.exit == SetupExit::ok) {
            EXPECT_EQ(ed.calls,
                      (std::vector<std::string>{"exists velmo", "adduser ann velmo", "enable"}))
                << c.name;
        } else {
            EXPECT_EQ(r.message, c.message) << c.name;
            EXPECT_EQ(ed.calls, std::vector<std::string>{"exists velmo"}) << c.name;
        }
    }
}

namespace {

// The account database as getpwent_r reads it, one step at a time: an account (which needs
// `bytes` of buffer for its strings), or an error number.
struct AccountStep {
    std::string name;
    gid_t gid = 0;
    std::size_t bytes = 64;
    int error = 0;
};

NextAccount accountsOf(std::vector<AccountStep> steps) {
    return [steps = std::move(steps), at = std::size_t{0}](
               passwd* pw, char* buffer, std::size_t size, passwd** found) mutable {
        *found = nullptr;
        if (at == steps.size()) {
            return ENOENT;
        }
        const auto& step = steps[at];
        if (step.error != 0) {
            ++at;
            return step.error;
        }
        if (size < step.bytes) {
            return ERANGE; // the cursor stays on this account
        }
        ++at;
        std::strncpy(buffer, step.name.c_str(), size - 1);
        buffer[size - 1] = '\0';
        *pw = passwd{};
        pw->pw_name = buffer;
        pw->pw_gid = step.gid;
        *found = pw;
        return 0;
    };
}

} // namespace

TEST(AccountScan, OnlyTheEndOfTheListEndsItWithoutAnAnswer) {
    constexpr gid_t kGroup = 996;
    const PrimaryGroupOwner none{};
    const PrimaryGroupOwner svc{"svc", std::nullopt};
    struct Case {
        const char* name;
        std::vector<AccountStep> steps;
        PrimaryGroupOwner expected;
    };
    const Case cases[] = {
        {"nobody's", {{"ann", 1000}, {"bob", 1001}}, none},
        {"found after others", {{"ann", 1000}, {"svc", kGroup}, {"bob", 1001}}, svc},
        {"behind an account larger than the first buffer",
         {{"big", 1000, 100'000}, {"svc", kGroup}},
         svc},
        {"behind an account larger than any buffer",
         {{"huge", 1000, 2u << 20}, {"svc", kGroup}},
         {std::nullopt, "an account does not fit in 1024 KiB"}},
        {"behind a read error",
         {{"ann", 1000}, {"", 0, 0, EIO}, {"svc", kGroup}},
         {std::nullopt, std::strerror(EIO)}},
        {"behind a name service that is unreachable",
         {{"", 0, 0, EAGAIN}, {"svc", kGroup}},
         {std::nullopt, std::strerror(EAGAIN)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findPrimaryGroupOwner(kGroup, accountsOf(c.steps)), c.expected) << c.name;
    }
    // The end of the list said the other way getpwent_r may say it.
    const NextAccount endsQuietly = [](passwd*, char*, std::size_t, passwd** found) {
        *found = nullptr;
        return 0;
    };
    EXPECT_EQ(findPrimaryGroupOwner(kGroup, endsQuietly), none);
}

TEST(SystemGidRange, ReadsLoginDefsAsItsToolsDo) {
    using protocol::GidRange;
    struct Case {
        const char* name;
        std::string text;
        GidRange range;
    };
    const Case cases[] = {
        {"empty", "", {100, 999}},
        {"both", "SYS_GID_MIN 101\nSYS_GID_MAX 499\n", {101, 499}},
        {"tabs, spaces and a comment after", "\tSYS_GID_MIN\t\t200  # low\n", {200, 999}},
        {"commented out", "# SYS_GID_MIN 10\n#SYS_GID_MAX 20\n", {100, 999}},
        {"the last one wins", "SYS_GID_MAX 500\nSYS_GID_MAX 600\n", {100, 600}},
        {"not a number", "SYS_GID_MIN 1e3\nSYS_GID_MAX -1\n", {100, 999}},
        {"no range", "SYS_GID_MIN 900\nSYS_GID_MAX 800\n", {100, 999}},
        {"a similar key", "SYS_GID_MINIMUM 5\nGID_MIN 1000\n", {100, 999}},
        {"no newline at the end", "SYS_GID_MAX 777", {100, 777}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(protocol::parseSystemGidRange(c.text), c.range) << c.name;
    }
    EXPECT_EQ(protocol::readSystemGidRange("/no/such/login.defs"), GidRange{});
}
