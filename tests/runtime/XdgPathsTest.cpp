#include "runtime/XdgPaths.h"

#include <gtest/gtest.h>
#include <map>

using velmo::runtime::XdgPaths;

TEST(XdgPaths, UsesAbsoluteVariablesAndFallsBackUnderHomeOtherwise) {
    std::map<std::string, std::string> env = {{"HOME", "/home/ann"},
                                              {"XDG_CONFIG_HOME", "/cfg"},
                                              {"XDG_STATE_HOME", "relative/state"},
                                              {"XDG_DATA_HOME", ""}};
    XdgPaths p([&](const char* n) -> std::optional<std::string> {
        auto it = env.find(n);
        return it == env.end() ? std::nullopt : std::optional(it->second);
    });
    EXPECT_EQ(p.defaultsFile(), "/cfg/velmo/com.qv.velmo.plist");
    EXPECT_EQ(p.logFolder(), "/home/ann/.local/state/velmo");
    EXPECT_EQ(p.crashReportsFolder(), "/home/ann/.local/share/velmo/CrashReports");
    EXPECT_EQ(p.autostartFolder(), "/cfg/autostart");
}
