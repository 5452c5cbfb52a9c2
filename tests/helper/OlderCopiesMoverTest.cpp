// The older copies the mover keeps when a package writes a new copy of an entry while it is paused
// (the paused copy and the entry then differ): each under a name of its own, so the entry can
// always be paused again, up to the last name, beyond which the refusal names what to clean up.

#include "helper/StartupEntryMover.h"
#include "protocol/Constants.h"
#include "protocol/OlderCopies.h"
#include "tests/helper/FakeSystemd.h"
#include "tests/helper/FakeToolRunner.h"
#include "tests/helper/ServiceFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmo::helper {
namespace {

namespace fs = std::filesystem;
using protocol::HelperReply;
using protocol::kMaxOlderCopies;
using protocol::oldCopyNameOf;
using test::FakeToolRunner;
using Listing = std::map<std::string, std::string>;

Listing listing(const std::string& folder) {
    Listing out;
    for (const auto& e : fs::directory_iterator(folder)) {
        out[e.path().filename().string()] =
            e.is_regular_file() ? velmo::test::readAll(e.path().string()) : "<other>";
    }
    return out;
}

// One entry of either folder, its new copy under its own name and its older, paused one beside
// it, with older copies already kept under the names given.
struct PausedAgain {
    test::ServiceFolders folders;
    const ServiceConfig config = folders.config();
    FakeToolRunner runner;
    test::FakeSystemd systemd{runner};
    StartupEntryMover mover{config, runner};
    std::string folder;
    std::string entry;

    PausedAgain(bool unit, const std::vector<int>& kept) {
        folder = unit ? folders.units : folders.autostart;
        entry = unit ? "x.service" : "x.desktop";
        systemd.set("x.service", {"enabled", "active"});
        write(entry, "new");
        write(entry + ".velmo-disabled", "paused");
        for (const int number : kept) {
            write(oldCopyNameOf(entry, number), "kept " + std::to_string(number));
        }
    }
    void write(const std::string& name, const std::string& content) const {
        folders.dir.write(fs::path(folder).filename().string() + "/" + name, content);
    }
    std::string path(const std::string& name) const { return folder + "/" + name; }
    HelperReply pause(const StartupEntryMover::Turn& turn = {}) {
        const auto check = protocol::checkMove(path(entry), path(entry + ".velmo-disabled"),
                                               config.startupFolders);
        EXPECT_TRUE(check.plan);
        return mover.move(*check.plan, runner, turn, {});
    }
    std::vector<std::string> verbs() const {
        std::vector<std::string> out;
        for (const auto& call : runner.calls()) {
            out.push_back(call.arguments.at(0));
        }
        return out;
    }
};

std::vector<int> numbers(int from, int to) {
    std::vector<int> out;
    for (int number = from; number <= to; ++number) {
        out.push_back(number);
    }
    return out;
}

// A pause, with one older copy, several, or all but one already kept: the paused copy takes the
// first name free, every copy kept before stays as it was, and a paused unit's record is its new
// pause's alone.
TEST(OlderCopiesMover, APauseAlwaysKeepsTheOlderPausedCopyUnderANameOfItsOwn) {
    std::vector<int> allButOne = numbers(1, kMaxOlderCopies);
    allButOne.erase(allButOne.begin() + 40);
    struct Case {
        const char* name;
        std::vector<int> kept;
        int keptAs;
    };
    const Case cases[] = {
        {"none kept", {}, 1},
        {"one kept", {1}, 2},
        {"several kept", {1, 2, 3}, 4},
        {"one deleted since", {1, 3}, 2},
        {"all but one kept", allButOne, 41},
    };
    for (const bool unit : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unit ? ", a unit" : ", a desktop entry"));
            PausedAgain x(unit, c.kept);
            Listing expected = listing(x.folder);
            EXPECT_EQ(x.pause(), (HelperReply{0, "Moved"}));
            expected.erase(x.entry);
            expected[x.entry + ".velmo-disabled"] = "new";
            expected[oldCopyNameOf(x.entry, c.keptAs)] = "paused";
            EXPECT_EQ(listing(x.folder), expected);
            // A record's first line says whether the unit ran; the lines after it name the file.
            Listing records = listing(x.folders.state);
            for (auto& [name, text] : records) {
                text = text.substr(0, text.find('\n') + 1);
            }
            EXPECT_EQ(records,
                      (unit ? Listing{{"x.service.velmo-disabled.state", "active\n"}} : Listing{}));
        }
    }
}

// With every name taken, nothing moves, nothing is stopped or recorded, and the refusal says why
// and which files to look at; once one is deleted, the pause goes through.
TEST(OlderCopiesMover, WithEveryNameTakenThePauseIsRefusedNamingWhatToCleanUp) {
    for (const bool unit : {false, true}) {
        SCOPED_TRACE(unit ? "a unit" : "a desktop entry");
        PausedAgain x(unit, numbers(1, kMaxOlderCopies));
        const Listing before = listing(x.folder);
        EXPECT_EQ(x.pause(),
                  (HelperReply{-1, "Move failed: " + x.entry +
                                       ".velmo-disabled cannot be kept "
                                       "aside: " +
                                       x.folder + " already keeps 99 older copies of " + x.entry +
                                       " (" + x.entry + ".velmo-old to " + x.entry +
                                       ".velmo-old.99): delete those no longer needed, then try "
                                       "again"}));
        EXPECT_EQ(listing(x.folder), before);
        EXPECT_TRUE(x.verbs().empty());
        EXPECT_TRUE(fs::is_empty(x.folders.state));

        fs::remove(x.path(oldCopyNameOf(x.entry, 57)));
        EXPECT_EQ(x.pause(), (HelperReply{0, "Moved"}));
        EXPECT_EQ(velmo::test::readAll(x.path(oldCopyNameOf(x.entry, 57))), "paused");
    }
}

// A name taken between the look and the rename (by a file, or by a folder or link) is never
// replaced: the copy passes to the next name free, and with none left, the move is refused and
// changes nothing.
TEST(OlderCopiesMover, ANameTakenSinceTheChecksIsPassedOver) {
    struct Case {
        const char* name;
        std::vector<int> kept;
        std::vector<int> takenSince;
        std::optional<int> keptAs;
    };
    const Case cases[] = {
        {"the first", {}, {1}, 2},
        {"the next few", {1}, {2, 3}, 4},
        {"all that were left", {1}, numbers(2, kMaxOlderCopies), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PausedAgain x(false, c.kept);
        const Listing before = listing(x.folder);
        const auto reply = x.pause([&]() -> std::optional<HelperReply> {
            for (const int number : c.takenSince) {
                const std::string taken = x.path(oldCopyNameOf(x.entry, number));
                if (number % 2 == 0) {
                    fs::create_directory(taken);
                } else {
                    fs::create_symlink("/", taken);
                }
            }
            return std::nullopt;
        });
        for (const int number : c.takenSince) {
            EXPECT_FALSE(fs::is_regular_file(x.path(oldCopyNameOf(x.entry, number)))) << number;
        }
        if (c.keptAs) {
            EXPECT_EQ(reply, (HelperReply{0, "Moved"}));
            EXPECT_EQ(velmo::test::readAll(x.path(oldCopyNameOf(x.entry, *c.keptAs))), "paused");
            EXPECT_EQ(velmo::test::readAll(x.path(x.entry + ".velmo-disabled")), "new");
        } else {
            EXPECT_EQ(reply.exitCode, -1);
            EXPECT_NE(reply.output.find("cannot keep the older copy x.desktop.velmo-disabled "
                                        "aside: " +
                                        x.folder + " already keeps 99 older copies"),
                      std::string::npos)
                << reply.output;
            Listing after = listing(x.folder);
            std::erase_if(after, [](const auto& file) { return file.second == "<other>"; });
            EXPECT_EQ(after, before);
        }
    }
}

// A pause that fails once its older copy is kept aside puts that very copy back, from the name it
// took, and leaves the copies kept before where they were.
TEST(OlderCopiesMover, APauseThatFailsPutsBackTheCopyItKeptAside) {
    PausedAgain x(true, {1, 2});
    const Listing before = listing(x.folder);
    auto answer = x.runner.respond;
    x.runner.respond = [answer](const FakeToolRunner::Call& call) -> std::optional<CommandResult> {
        if (call.arguments.at(0) == "stop") {
            return CommandResult{1, "", "Failed to connect to bus\n"};
        }
        return answer(call);
    };
    EXPECT_EQ(x.pause(), (HelperReply{-1, "Move failed: systemd did not stop the unit"}));
    EXPECT_EQ(listing(x.folder), before);
    EXPECT_TRUE(fs::is_empty(x.folders.state));
}

} // namespace
} // namespace velmo::helper
