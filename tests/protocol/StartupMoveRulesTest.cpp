#include "protocol/StartupMoveRules.h"
#include "protocol/Constants.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmo::protocol {
namespace {

const std::vector<StartupFolderRule> kFolders = {{"/etc/xdg/autostart", ".desktop", false},
                                                 {"/etc/systemd/system", ".service", true}};

TEST(MoveCheckTest, RejectsEveryPathOutsideTheRules) {
    const std::string a = "/etc/xdg/autostart/";
    const std::string outside = "Rejected: path outside allowed folders";
    const std::string traversal = "Rejected: path traversal";
    const std::string name = "Rejected: invalid file name";
    const std::string suffix =
        "Rejected: rename must add or remove .velmo-disabled or .velmo-removed";
    const std::string kind = "Rejected: from must end in .desktop or .service";
    struct Case {
        std::string from;
        std::string to;
        std::string text;
    };
    const Case cases[] = {
        {"/home/u/.config/autostart/x.desktop",
         "/home/u/.config/autostart/x.desktop.velmo-disabled", outside},
        {"/etc/xdg/autostartX/x.desktop", "/etc/xdg/autostartX/x.desktop.velmo-disabled", outside},
        {"/etc/xdg/autostart", "/etc/xdg/autostart.velmo-disabled", outside},
        {a + "x.desktop", "/tmp/x.desktop.velmo-disabled", outside},
        {a + "sub/x.desktop", a + "sub/x.desktop.velmo-disabled", outside},
        {a + "x.desktop", "/etc/systemd/system/x.desktop.velmo-disabled", outside},
        {a + "../../shadow.desktop", a + "../../shadow.desktop.velmo-disabled", traversal},
        {a + "..", a + "...velmo-disabled", traversal},
        {a + "/x.desktop", a + "/x.desktop.velmo-disabled", traversal},
        {a + "./x.desktop", a + "./x.desktop.velmo-disabled", traversal},
        {a + "x.desktop", a + "x.desktop.velmo-disabled/..", traversal},
        {a + "-x.desktop", a + "-x.desktop.velmo-disabled", name},
        {a + ".x.desktop", a + ".x.desktop.velmo-disabled", name},
        {a + "a b.desktop", a + "a b.desktop.velmo-disabled", name},
        {a + "caf\xC3\xA9.desktop", a + "caf\xC3\xA9.desktop.velmo-disabled", name},
        {a + "x.desktop", a + "x.desktop", suffix},
        {a + "x.desktop", a + "y.desktop.velmo-disabled", suffix},
        {a + "x.desktop", a + "x.desktop.velmo-paused", suffix},
        {a + "x.desktop", a + "x.desktop.velmo-disabled.velmo-removed", suffix},
        {a + "x.desktop.velmo-disabled", a + "y.desktop.velmo-removed", suffix},
        // An older copy is kept only inside a move that needs its name: no caller asks for one,
        // and a kept one stays put.
        {a + "x.desktop", a + "x.desktop.velmo-old", suffix},
        {a + "x.desktop.velmo-disabled", a + "x.desktop.velmo-old", suffix},
        {a + "x.desktop.velmo-removed", a + "x.desktop.velmo-old", suffix},
        {"/etc/systemd/system/x.service.velmo-disabled", "/etc/systemd/system/x.service.velmo-old",
         suffix},
        {"/etc/systemd/system/a@b.service.velmo-removed",
         "/etc/systemd/system/a@b.service.velmo-old", suffix},
        {a + "x.desktop.velmo-disabled", a + "y.desktop.velmo-old", suffix},
        {a + "x.desktop.velmo-old", a + "x.desktop", suffix},
        {a + "x.desktop.velmo-old", a + "x.desktop.velmo-disabled.velmo-old", suffix},
        {a + "x.desktop.velmo-old.velmo-disabled", a + "x.desktop.velmo-old", kind},
        {a + "x.txt", a + "x.txt.velmo-disabled", kind},
        {a + "x.service", a + "x.service.velmo-disabled", kind},
        {"/etc/systemd/system/x.desktop", "/etc/systemd/system/x.desktop.velmo-removed", kind},
        {a + "x.desktop.velmo-disabled", a + "x.desktop.velmo-disabled.velmo-disabled", kind},
        // Only a paused copy goes aside under its own removed name, and only back from there.
        {a + "x.desktop.velmo-removed", a + "x.desktop.velmo-removed.velmo-removed", kind},
        {a + "x.desktop.velmo-removed.velmo-disabled",
         a + "x.desktop.velmo-removed.velmo-disabled.velmo-removed", kind},
        {a + "x.desktop.velmo-disabled.velmo-disabled",
         a + "x.desktop.velmo-disabled.velmo-disabled.velmo-removed", kind},
        {a + "x.desktop.velmo-old", a + "x.desktop.velmo-old.velmo-removed", kind},
        {a + "x.desktop.velmo-disabled.velmo-removed", a + "x.desktop", suffix},
        {a + "x.desktop.velmo-disabled.velmo-removed", a + "x.desktop.velmo-removed", suffix},
        {a + "x.desktop.velmo-disabled.velmo-removed", a + "x.desktop.velmo-old", suffix},
        {a + "x.desktop.velmo-disabled.velmo-removed",
         a + "x.desktop.velmo-disabled.velmo-disabled", kind},
        {a + "x.desktop.velmo-disabled.velmo-removed", a + "x.desktop.velmo-disabled.velmo-old",
         suffix},
        {a + "x.desktop.velmo-disabled", a + "y.desktop.velmo-disabled.velmo-removed", suffix},
        {a + "x.desktop.velmo-disabled", a + "x.desktop.velmo-removed.velmo-disabled", suffix},
        {a + "x.txt.velmo-disabled", a + "x.txt.velmo-disabled.velmo-removed", kind},
        {"/etc/systemd/system/x.desktop.velmo-disabled",
         "/etc/systemd/system/x.desktop.velmo-disabled.velmo-removed", kind},
        {a + "x.desktop.velmo-disabled",
         "/etc/systemd/system/x.desktop.velmo-disabled.velmo-removed", outside},
        {a + "../x.desktop.velmo-disabled", a + "../x.desktop.velmo-disabled.velmo-removed",
         traversal},
        {a + "-x.desktop.velmo-disabled", a + "-x.desktop.velmo-disabled.velmo-removed", name},
    };
    for (const auto& c : cases) {
        const auto check = checkMove(c.from, c.to, kFolders);
        EXPECT_FALSE(check.plan) << c.from << " -> " << c.to;
        EXPECT_EQ(check.rejection, (HelperReply{-1, c.text})) << c.from << " -> " << c.to;
    }
}

TEST(MoveCheckTest, KnowsEveryTransition) {
    using Kind = MovePlan::Kind;
    const std::string s = "/etc/systemd/system/";
    struct Case {
        std::string from;
        std::string to;
        Kind kind;
    };
    const Case cases[] = {
        {s + "a@b.service", s + "a@b.service.velmo-disabled", Kind::addSuffix},
        {s + "a.service", s + "a.service.velmo-removed", Kind::addSuffix},
        {s + "a.service.velmo-disabled", s + "a.service", Kind::removeSuffix},
        {s + "a.service.velmo-removed", s + "a.service", Kind::removeSuffix},
        {s + "a.service.velmo-disabled", s + "a.service.velmo-removed", Kind::swapSuffix},
        {s + "a.service.velmo-removed", s + "a.service.velmo-disabled", Kind::swapSuffix},
        {s + "a.service.velmo-disabled", s + "a.service.velmo-disabled.velmo-removed",
         Kind::pausedCopyAside},
        {s + "a@b.service.velmo-disabled.velmo-removed", s + "a@b.service.velmo-disabled",
         Kind::pausedCopyBack},
    };
    for (const auto& c : cases) {
        const auto check = checkMove(c.from, c.to, kFolders);
        ASSERT_TRUE(check.plan) << c.from << " -> " << c.to;
        EXPECT_EQ(check.plan->kind, c.kind) << c.from;
        EXPECT_EQ(check.plan->folder, &kFolders[1]);
        EXPECT_TRUE(check.plan->entryName == "a.service" || check.plan->entryName == "a@b.service");
    }
}

TEST(MoveCheckTest, TheAppChecksAgainstTheDaemonsOwnFolders) {
    EXPECT_EQ(allowedStartupFolderRules(), kFolders);
}

TEST(UnitRules, TemplatesAndEnablementFolders) {
    EXPECT_EQ(unitTemplateOf("getty@tty1.service"), "getty@.service");
    EXPECT_EQ(unitTemplateOf("a@.service"), std::nullopt) << "a template is no instance";
    EXPECT_EQ(unitTemplateOf("plain.service"), std::nullopt);
    EXPECT_EQ(unitTemplateOf("odd@service"), std::nullopt);
    EXPECT_TRUE(isEnablementFolderName("multi-user.target.wants"));
    EXPECT_TRUE(isEnablementFolderName("graphical.target.requires"));
    EXPECT_FALSE(isEnablementFolderName(".wants"));
    EXPECT_FALSE(isEnablementFolderName("multi-user.target.wants.d"));
    EXPECT_FALSE(isEnablementFolderName("foo.service.d"));
}

TEST(UnitRules, TheInitScriptsAServiceWouldReplace) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(initScriptsOf("foo.service"), (Names{"foo", "foo.sh"}));
    EXPECT_EQ(initScriptsOf("getty@tty1.service"), (Names{"getty@tty1", "getty@tty1.sh"}));
    EXPECT_EQ(initScriptsOf("foo.socket"), Names{}) << "scripts become services only";
    EXPECT_EQ(initScriptsOf(".service"), Names{});
}

// An older copy is kept only inside a move that needs its name, under the name the mover picks:
// no caller may ask for a move to or from any of them, whatever its number, in either folder.
TEST(MoveCheckTest, NoCallerMayAskForAnyOlderCopysName) {
    const std::vector<std::string> entries = {"/etc/xdg/autostart/x.desktop",
                                              "/etc/systemd/system/a@b.service"};
    const std::vector<std::string> suffixes = {"", ".velmo-disabled", ".velmo-removed",
                                               ".velmo-disabled.velmo-removed"};
    for (const auto& entry : entries) {
        std::vector<std::string> olderCopies{entry + ".velmo-old.0", entry + ".velmo-old.100"};
        for (int number = 1; number <= kMaxOlderCopies; ++number) {
            olderCopies.push_back(oldCopyNameOf(entry, number));
        }
        for (const auto& old : olderCopies) {
            for (const auto& suffix : suffixes) {
                for (const auto& [from, to] :
                     {std::pair(entry + suffix, old), std::pair(old, entry + suffix),
                      std::pair(old, old + suffix)}) {
                    const auto check = checkMove(from, to, kFolders);
                    EXPECT_FALSE(check.plan) << from << " -> " << to;
                    EXPECT_EQ(check.rejection.exitCode, -1) << from << " -> " << to;
                }
            }
        }
    }
}

} // namespace
} // namespace velmo::protocol
