#include "tests/support/TempDir.h"

#include <duktape.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Evaluates the packaged polkit rule the way polkitd does: rules register with polkit.addRule and
// are called with an action (id, lookup) and a subject (isInGroup); null or undefined means "not
// handled", which falls through to the action's defaults.
class PolkitHarness {
public:
    PolkitHarness() : ctx_(duk_create_heap_default(), &duk_destroy_heap) {
        const char* prelude = R"JS(
            var __rules = [];
            var polkit = {
                Result: { NO: "no", YES: "yes", AUTH_SELF: "auth_self",
                          AUTH_SELF_KEEP: "auth_self_keep", AUTH_ADMIN: "auth_admin",
                          AUTH_ADMIN_KEEP: "auth_admin_keep", NOT_HANDLED: null },
                addRule: function (f) { __rules.push(f); },
                log: function () {}
            };
            function __check(id, details, groups) {
                var action = { id: id, lookup: function (k) { return details[k]; } };
                var subject = { user: "ann", isInGroup: function (g) { return groups.indexOf(g) >= 0; } };
                for (var i = 0; i < __rules.length; i++) {
                    var r = __rules[i](action, subject);
                    if (r !== undefined && r !== null) { return String(r); }
                }
                return "not handled";
            }
        )JS";
        if (duk_peval_string(ctx_.get(), prelude) != 0) {
            throw std::runtime_error(duk_safe_to_string(ctx_.get(), -1));
        }
        duk_pop(ctx_.get());
    }

    void load(const std::string& source) {
        if (duk_peval_lstring(ctx_.get(), source.data(), source.size()) != 0) {
            throw std::runtime_error(duk_safe_to_string(ctx_.get(), -1));
        }
        duk_pop(ctx_.get());
    }

    std::string check(const std::string& id, const std::map<std::string, std::string>& details,
                      bool inGroup) {
        auto* ctx = ctx_.get();
        duk_get_global_string(ctx, "__check");
        duk_push_string(ctx, id.c_str());
        duk_push_object(ctx);
        for (const auto& [k, v] : details) {
            duk_push_string(ctx, v.c_str());
            duk_put_prop_string(ctx, -2, k.c_str());
        }
        duk_eval_string(ctx, inGroup ? "['users','velmo']" : "['users']");
        if (duk_pcall(ctx, 3) != 0) {
            std::string err = duk_safe_to_string(ctx, -1);
            duk_pop(ctx);
            return "error: " + err;
        }
        std::string out = duk_safe_to_string(ctx, -1);
        duk_pop(ctx);
        return out;
    }

private:
    std::unique_ptr<duk_context, decltype(&duk_destroy_heap)> ctx_;
};

// Every polkit rule the package carries: the .rules files under packaging/, and whatever its
// install rules put into a rules.d folder.
struct PackagedRules {
    std::vector<std::string> files;
    std::vector<std::string> installLines;
};

PackagedRules packagedRules() {
    namespace fs = std::filesystem;
    PackagedRules found;
    for (const auto& entry : fs::recursive_directory_iterator(VELMO_SOURCE_DIR "/packaging")) {
        const auto path = entry.path().string();
        if (entry.path().extension() == ".rules") {
            found.files.push_back(path);
        }
        if (entry.path().filename() == "CMakeLists.txt") {
            std::istringstream text(velmo::test::readAll(path));
            std::string line;
            while (std::getline(text, line)) {
                if (line.find("rules.d") != std::string::npos) {
                    found.installLines.push_back(path + ": " + line);
                }
            }
        }
    }
    return found;
}

// Decisions that no installed rule may take: systemd shows polkit the unit and the verb but never
// the job mode, so even a stop of the helper's own unit could flush every queued job.
struct Case {
    std::string action;
    std::string unit;
    std::string verb;
    bool inGroup;
};
const std::string kManage = "org.freedesktop.systemd1.manage-units";
const std::string kManageFiles = "org.freedesktop.systemd1.manage-unit-files";
const Case kCases[] = {
    {kManage, "velmo-helper.service", "stop", true},
    {kManage, "velmo-helper.service", "restart", true},
    {kManage, "velmo-helper.service", "start", true},
    {kManage, "velmo-helper.socket", "start", true},
    {kManage, "velmo-helper.socket", "stop", true},
    {kManage, "velmo-helper.service", "stop", false},
    {kManage, "ssh.service", "stop", true},
    {kManage, "", "", true},
    {kManageFiles, "velmo-helper.socket", "enable", true},
    {kManageFiles, "velmo-helper.socket", "disable", true},
    {kManageFiles, "", "", true},
};

std::vector<std::string> grants(PolkitHarness& h) {
    std::vector<std::string> granted;
    for (const auto& c : kCases) {
        std::map<std::string, std::string> details;
        if (!c.unit.empty()) {
            details["unit"] = c.unit;
        }
        if (!c.verb.empty()) {
            details["verb"] = c.verb;
        }
        const auto result = h.check(c.action, details, c.inGroup);
        if (result != "not handled") {
            granted.push_back(c.action + " " + c.unit + " " + c.verb +
                              (c.inGroup ? " (member): " : ": ") + result);
        }
    }
    return granted;
}

} // namespace

TEST(PolkitRule, NoInstalledRuleDecidesOnUnitsOrUnitFiles) {
    const auto packaged = packagedRules();
    EXPECT_EQ(packaged.installLines, std::vector<std::string>{});
    PolkitHarness h;
    for (const auto& file : packaged.files) {
        h.load(velmo::test::readAll(file));
    }
    EXPECT_EQ(grants(h), std::vector<std::string>{}) << packaged.files.size() << " rules files";
}

TEST(PolkitRule, TheTableSeesAGrantWhereThereIsOne) {
    // The rule this package once shipped: a member's start, stop and restart of the two units.
    PolkitHarness h;
    h.load(R"JS(
        polkit.addRule(function (action, subject) {
            if (action.id === "org.freedesktop.systemd1.manage-units" &&
                (action.lookup("unit") === "velmo-helper.service" ||
                 action.lookup("unit") === "velmo-helper.socket") &&
                subject.isInGroup("velmo")) {
                return polkit.Result.YES;
            }
        });
    )JS");
    EXPECT_EQ(grants(h).size(), 5u);
}

TEST(PolkitPolicy, ApprovalAsksForAnAdministratorAndNamesTheInstalledTool) {
    const auto policy =
        velmo::test::readAll(VELMO_BINARY_DIR "/packaging/polkit/com.qv.velmo.helper.policy");
    EXPECT_NE(policy.find("<action id=\"com.qv.velmo.helper.approve\">"), std::string::npos);
    for (const char* tag : {"allow_any", "allow_inactive", "allow_active"}) {
        const std::string expected = std::string("<") + tag + ">auth_admin_keep</" + tag + ">";
        EXPECT_NE(policy.find(expected), std::string::npos) << tag;
    }
    EXPECT_NE(policy.find("org.freedesktop.policykit.exec.path\">" VELMO_LIBEXEC_DIR
                          "/velmo-helper-setup<"),
              std::string::npos);
}

TEST(PolkitPolicy, TheApprovalPromptSaysWhatApprovalGrants) {
    const auto policy =
        velmo::test::readAll(VELMO_BINARY_DIR "/packaging/polkit/com.qv.velmo.helper.policy");
    const auto start = policy.find("<message>");
    const auto end = policy.find("</message>");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string message = policy.substr(start, end - start);
    for (const char* grant : {"polish memory", "flush the DNS cache", "pause, re-enable or remove",
                              "startup entries", "system services", "start with the computer"}) {
        EXPECT_NE(message.find(grant), std::string::npos) << grant;
    }
}
