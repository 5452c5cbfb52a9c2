#include "helpersetup/SetupCore.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace velmo::setup;

namespace {

class FakeGroupEditor final : public GroupEditor {
public:
    bool groupExists(const std::string& g) override {
        calls.push_back("exists " + g);
        return hasGroup;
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
        calls.push_back("enable");
        return failOn == "enable" ? std::optional<std::string>("boom") : std::nullopt;
    }
    bool hasGroup = false;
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
    existing.hasGroup = true;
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
