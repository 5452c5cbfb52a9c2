/*
 * Checks the key-file parser. It covers groups kept in file order (repeated names included),
 * rejection of malformed lines, typed readers for strings, booleans and lists, and the locale
 * matching order for localised keys. A lookup by group name returns the first group of that name,
 * while within a group the last assignment of a key wins.
 */
#include "desktopentry/KeyFile.h"

#include <gtest/gtest.h>

using namespace velmo::desktopentry;

namespace {

TEST(KeyFile, GroupsKeysAndValuesInFileOrder) {
    const auto file = parseKeyFile("# comment\n\n[Unit]\nDescription = A thing \n"
                                   "[Service]\nExecStart=/bin/a\nExecStart=/bin/b\n"
                                   "Environment=A=1\n[Unit]\nAfter=x\n");
    ASSERT_TRUE(file);
    // The second [Unit] becomes a group of its own, so there are three groups, two of them named
    // Unit.
    ASSERT_EQ(file->groups.size(), 3u);
    EXPECT_EQ(file->count("Unit"), 2u);
    const auto* service = file->group("Service");
    ASSERT_TRUE(service);
    // Both ExecStart lines are kept as entries, and a value keeps every '=' after the first, as in
    // A=1.
    EXPECT_EQ(service->entries.size(), 3u);
    EXPECT_EQ(*service->raw("ExecStart"), "/bin/b"); // the last assignment wins
    EXPECT_EQ(service->string("Environment"), "A=1");
    // Spaces around '=' and at the end of the value are trimmed.
    EXPECT_EQ(file->group("Unit")->string("Description"), "A thing");
    EXPECT_FALSE(file->group("Unit")->has("After")); // the first group of a name
    EXPECT_EQ(file->group("Missing"), nullptr);
}

TEST(KeyFile, BrokenFilesGiveNothing) {
    // Each string must fail as a whole. The cases are: a key before any group, a line with no '=',
    // an unclosed or empty group header, an empty key, broken or empty locale brackets, a space in
    // a key, and raw high bytes in a value.
    for (const char* bad :
         {"Key=before any group\n[G]\n", "[G]\nno equals\n", "[G\nA=1\n", "[]\n", "[G]\n=value\n",
          "[G]\nName[=x\n", "[G]\nName[]=x\n", "[G]\nName[de=x\n", "[G]\nbad key=1\n",
          "[G]\nA=caf\xE9\n", "[G]\nA=\xC0\xAF\n"}) {
        EXPECT_FALSE(parseKeyFile(bad)) << bad;
    }
    // An empty file is valid and has no groups, and CRLF line endings are accepted.
    EXPECT_TRUE(parseKeyFile(""));
    EXPECT_TRUE(parseKeyFile("[G]\r\nA=1\r\n"));
}

TEST(KeyFile, TypedValues) {
    const auto file = parseKeyFile("[G]\n"
                                   "S=a\\sb\\tc\\nd\\\\e\\;f\\qg\n"
                                   "T=true\nF=false\nOne=1\nYes=True\n"
                                   "L=GNOME;KDE\\;Plasma;;Last;\n"
                                   "L2=single\n"
                                   "L3=a\\\\;b\n"
                                   "Empty=\n");
    ASSERT_TRUE(file);
    const auto& g = file->groups.front();
    EXPECT_EQ(g.string("S"), "a b\tc\nd\\e\\;f\\qg"); // unknown escapes stay as written
    // Only the exact words true and false are booleans. Both 1 and True give nothing, as a missing
    // key does.
    EXPECT_EQ(g.boolean("T"), true);
    EXPECT_EQ(g.boolean("F"), false);
    EXPECT_EQ(g.boolean("One"), std::nullopt);
    EXPECT_EQ(g.boolean("Yes"), std::nullopt);
    EXPECT_EQ(g.boolean("Missing"), std::nullopt);
    EXPECT_EQ(g.list("L"), (std::vector<std::string>{"GNOME", "KDE;Plasma", "", "Last"}));
    EXPECT_EQ(g.list("L2"), (std::vector<std::string>{"single"}));
    EXPECT_EQ(g.list("L3"), (std::vector<std::string>{"a\\", "b"}));
    EXPECT_EQ(g.list("Empty"), std::vector<std::string>{});
    EXPECT_EQ(g.list("Missing"), std::nullopt);
}

// The matching order for LC_MESSAGES = lang_COUNTRY.ENCODING@MODIFIER.
TEST(KeyFile, LocalisedValuesFollowTheMatchingOrder) {
    const std::string all = "[G]\nName=Default\nName[sr]=lang\nName[sr@latin]=lang@mod\n"
                            "Name[sr_RS]=lang_COUNTRY\nName[sr_RS@latin]=lang_COUNTRY@mod\n";
    // Deletes one line from the full text and parses the rest; the line must be present in the
    // text.
    const auto removing = [&](const std::string& line) {
        std::string text = all;
        text.erase(text.find(line), line.size());
        return *parseKeyFile(text);
    };
    struct Case {
        KeyFile file;
        const char* locale;
        const char* expected;
    };
    // For lang_COUNTRY.ENCODING@MODIFIER the order tried is lang_COUNTRY@MODIFIER, then
    // lang_COUNTRY, then lang@MODIFIER, then lang, then the unlocalised key, and the encoding is
    // ignored. Each case removes a more specific entry so the next one must answer. For example,
    // sr_RS.UTF-8@latin without sr_RS@latin gives the sr_RS value.
    const Case cases[] = {
        {*parseKeyFile(all), "sr_RS.UTF-8@latin", "lang_COUNTRY@mod"},
        {removing("Name[sr_RS@latin]=lang_COUNTRY@mod\n"), "sr_RS.UTF-8@latin", "lang_COUNTRY"},
        {removing("Name[sr_RS]=lang_COUNTRY\n"), "sr_RS@latin", "lang_COUNTRY@mod"},
        {*parseKeyFile("[G]\nName=Default\nName[sr]=lang\nName[sr@latin]=lang@mod\n"),
         "sr_RS@latin", "lang@mod"},
        {*parseKeyFile(all), "sr_RS.UTF-8", "lang_COUNTRY"},
        {*parseKeyFile(all), "sr_ME", "lang"},
        {*parseKeyFile(all), "sr", "lang"},
        {*parseKeyFile(all), "sr@latin", "lang@mod"},
        {*parseKeyFile(all), "de_DE.UTF-8", "Default"},
        {*parseKeyFile(all), "C", "Default"},
        {*parseKeyFile(all), "", "Default"},
        {*parseKeyFile("[G]\nName[sr]=a\\sb\n"), "sr_RS", "a b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.file.groups.front().localeString("Name", c.locale), c.expected) << c.locale;
    }
    // With no unlocalised key and no match, the lookup gives nothing rather than a value for
    // another language.
    EXPECT_EQ(parseKeyFile("[G]\nName[sr]=x\n")->groups.front().localeString("Name", "de"),
              std::nullopt);

    const auto env = [](const char* name) -> std::optional<std::string> {
        const std::string_view n = name;
        return n == "LANG"          ? std::optional<std::string>("fr_FR.UTF-8")
               : n == "LC_MESSAGES" ? std::optional<std::string>("sr_RS")
                                    : std::nullopt;
    };
    // When both are set, LC_MESSAGES is taken over LANG.
    EXPECT_EQ(messagesLocale(env), "sr_RS");
}

} // namespace
