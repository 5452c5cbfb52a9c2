/*
 * Checks desktop-entry parsing. It covers splitting an Exec value into arguments, finding the
 * program past an env prefix, and choosing the Name for a locale. Each Exec case is wrapped in a
 * minimal Application entry, so it passes through the same parser as a real file before splitExec
 * sees it.
 */
#include "desktopentry/DesktopEntries.h"

#include <gtest/gtest.h>

using namespace velmo::desktopentry;

namespace {

using Args = std::vector<std::string>;

// Exec lines as a file holds them: string escapes are undone first, then the quoting.
std::optional<Args> argsOf(const std::string& rawExec) {
    const auto entry = parseDesktopEntry("[Desktop Entry]\nType=Application\nExec=" + rawExec);
    return entry ? splitExec(entry->exec) : std::nullopt;
}

TEST(DesktopEntries, ExecQuotingTable) {
    struct Case {
        const char* raw;
        std::optional<Args> expected;
    };
    // Field codes such as %f, %U, %c and %i are removed, so "--name=%c" keeps only "--name=". A
    // doubled %% gives one %, and a lone trailing % stays. An unclosed quote makes the whole line
    // fail, while an empty Exec gives no arguments.
    const Case cases[] = {
        {"foo bar", Args{"foo", "bar"}},
        {"  foo   bar  ", Args{"foo", "bar"}},
        {"\"/opt/My App/run\" --x", Args{"/opt/My App/run", "--x"}},
        // A literal backslash in a quoted argument takes four in the file, a dollar sign two.
        {R"(printf "\\\\")", Args{"printf", "\\"}},
        {R"(echo "\\$HOME")", Args{"echo", "$HOME"}},
        {R"(sh -c "echo \"hi\" \\`date\\`")", Args{"sh", "-c", "echo \"hi\" `date`"}},
        {"a\\sb", Args{"a", "b"}}, // \s is a space after string escapes, so it splits
        {R"("a\sb")", Args{"a b"}},
        {"\"\"", Args{""}},
        {"foo %f %U --name=%c %i", Args{"foo", "--name="}},
        {"foo 100%% \"%%\"", Args{"foo", "100%", "%"}},
        {"foo --tail%", Args{"foo", "--tail%"}},
        {"\"unterminated", std::nullopt},
        {"foo \"bar", std::nullopt},
        {"", Args{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(argsOf(c.raw), c.expected) << c.raw;
    }
}

TEST(DesktopEntries, ProgramIsTheFirstArgumentAfterEnv) {
    // execProgram skips env, its options together with their values, and any VAR=value
    // assignments, then returns the first remaining argument. It returns an empty string when
    // nothing remains, when only field codes remain, or when the quoting fails.
    EXPECT_EQ(execProgram("env A=1 -u B \"/opt/x y/run\" %u"), "/opt/x y/run");
    EXPECT_EQ(execProgram("env -i --chdir /tmp PATH=/bin tool"), "tool");
    EXPECT_EQ(execProgram("/usr/bin/env A=1"), "");
    EXPECT_EQ(execProgram("%U"), "");
    EXPECT_EQ(execProgram("\"open"), "");
}

TEST(DesktopEntries, NameForTheLocale) {
    const std::string text = "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n";
    EXPECT_EQ(parseDesktopEntry(text, "de_AT.UTF-8")->name, "Dateien");
    EXPECT_EQ(parseDesktopEntry(text, "fr_FR.UTF-8")->name, "Files");
    EXPECT_EQ(parseDesktopEntry(text)->name, "Files");
    // Hidden=yes still parses, but only the word true counts as true, so hidden stays false.
    EXPECT_TRUE(parseDesktopEntry("[Desktop Entry]\nType=Application\nHidden=yes\n"));
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nType=Application\nHidden=yes\n")->hidden);
}

} // namespace
