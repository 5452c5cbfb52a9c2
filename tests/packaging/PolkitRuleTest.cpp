#include "tests/support/TempDir.h"

#include <duktape.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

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

} // namespace

TEST(PolkitRule, GrantsOnlyStartStopRestartOfTheTwoUnitsToTheGroup) {
    PolkitHarness h;
    h.load(velmo::test::readAll(VELMO_SOURCE_DIR "/packaging/polkit/50-velmo-helper.rules"));
    const std::string manage = "org.freedesktop.systemd1.manage-units";
    struct Case {
        std::string action;
        std::string unit;
        std::string verb;
        bool inGroup;
        std::string expected;
    };
    const Case cases[] = {
        {manage, "velmo-helper.socket", "start", true, "yes"},
        {manage, "velmo-helper.socket", "stop", true, "yes"},
        {manage, "velmo-helper.service", "restart", true, "yes"},
        {manage, "velmo-helper.service", "stop", true, "yes"},
        {manage, "velmo-helper.service", "start", false, "not handled"},
        {manage, "velmo-helper.service", "reload", true, "not handled"},
        {manage, "velmo-helper.service", "kill", true, "not handled"},
        {manage, "ssh.service", "start", true, "not handled"},
        {manage, "velmo-helper.service.d", "start", true, "not handled"},
        {manage, "", "", true, "not handled"},
        {"org.freedesktop.systemd1.manage-unit-files", "velmo-helper.socket", "enable", true,
         "not handled"},
        {"org.freedesktop.systemd1.manage-unit-files", "velmo-helper.service", "start", true,
         "not handled"},
        {"org.freedesktop.login1.reboot", "velmo-helper.service", "start", true, "not handled"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> details;
        if (!c.unit.empty()) {
            details["unit"] = c.unit;
        }
        if (!c.verb.empty()) {
            details["verb"] = c.verb;
        }
        EXPECT_EQ(h.check(c.action, details, c.inGroup), c.expected)
            << c.action << " " << c.unit << " " << c.verb << " inGroup=" << c.inGroup;
    }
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
