/*
 * Table-driven test of autostartFacts, which reads a desktop entry's text for a given id and
 * session and returns the facts about it, or nothing when the entry is unusable. The session pairs
 * a colon-separated desktop list with a locale. The cases show that the locale picks the localized
 * Name and that the desktop list decides OnlyShowIn and NotShowIn. In the expected facts the flag
 * fields are positional: the first turns on for Hidden=true or X-GNOME-Autostart-enabled=false,
 * the second turns off when the entry is excluded from the session's desktop, and the third turns
 * on for OnlyShowIn, start-up phases, AutoRestart=true and polkit or keyring ids.
 */
#include "startup/AutostartFacts.h"

#include <gtest/gtest.h>

using namespace velmo::startup;

namespace {

// A valid entry whose Exec resolves to the program "thing", with a German name for the de locale.
// The caller's keys are appended after it.
std::string entry(const std::string& keys) {
    return "[Desktop Entry]\nType=Application\nName=Thing\nName[de]=Ding\nExec=thing --bg %U\n" +
           keys;
}

TEST(AutostartFacts, Table) {
    struct Case {
        const char* name;
        const char* id;
        std::string text;
        AutostartSession session;
        std::optional<AutostartFacts> expected;
    };
    // "ubuntu:GNOME" holds two desktop names, so GNOME counts as this session's desktop, and the
    // de_DE locale selects Name[de].
    const AutostartSession gnome{"ubuntu:GNOME", "de_DE.UTF-8"};
    const AutostartSession kde{"KDE", ""};
    // In the cases: env and VAR=value words are skipped and quotes removed to find the program,
    // TryExec takes over as the program and is added to the list, and an unmatched quote yields no
    // program. Type=Link, bytes that are not UTF-8, and a line without '=' make the whole entry
    // rejected. Ids are not matched by substring: "my-polkit-thing" gets no flag.
    const Case cases[] = {
        {"plain app", "thing", entry(""), gnome,
         AutostartFacts{"thing", "Ding", "thing", false, true, false, {"thing"}}},
        {"TryExec names the program", "thing", entry("TryExec=/opt/thing/bin/thing\n"), kde,
         AutostartFacts{"thing",
                        "Thing",
                        "/opt/thing/bin/thing",
                        false,
                        true,
                        false,
                        {"thing", "/opt/thing/bin/thing"}}},
        {"env and quotes", "thing",
         "[Desktop Entry]\nType=Application\nExec=env A=1 \"/opt/My Thing/run\" %f\n", kde,
         AutostartFacts{
             "thing", "", "/opt/My Thing/run", false, true, false, {"/opt/My Thing/run"}}},
        {"Hidden", "thing", entry("Hidden=true\n"), kde,
         AutostartFacts{"thing", "Thing", "thing", true, true, false, {"thing"}}},
        {"switched off in GNOME's way", "thing", entry("X-GNOME-Autostart-enabled=false\n"), kde,
         AutostartFacts{"thing", "Thing", "thing", true, true, false, {"thing"}}},
        {"enabled stays enabled", "thing", entry("X-GNOME-Autostart-enabled=true\n"), kde,
         AutostartFacts{"thing", "Thing", "thing", false, true, false, {"thing"}}},
        {"only in another desktop", "thing", entry("OnlyShowIn=XFCE;LXQt;\n"), gnome,
         AutostartFacts{"thing", "Ding", "thing", false, false, true, {"thing"}}},
        {"only in one of ours", "thing", entry("OnlyShowIn=XFCE;GNOME;\n"), gnome,
         AutostartFacts{"thing", "Ding", "thing", false, true, true, {"thing"}}},
        {"only in, no desktop known",
         "thing",
         entry("OnlyShowIn=GNOME;\n"),
         {"", ""},
         AutostartFacts{"thing", "Thing", "thing", false, false, true, {"thing"}}},
        {"not in ours", "thing", entry("NotShowIn=KDE;\n"), kde,
         AutostartFacts{"thing", "Thing", "thing", false, false, false, {"thing"}}},
        {"not in another", "thing", entry("NotShowIn=KDE;\n"), gnome,
         AutostartFacts{"thing", "Ding", "thing", false, true, false, {"thing"}}},
        {"session phase", "thing", entry("X-GNOME-Autostart-Phase=Initialization\n"), kde,
         AutostartFacts{"thing", "Thing", "thing", false, true, true, {"thing"}}},
        {"KDE phase", "thing", entry("X-KDE-autostart-phase=1\n"), kde,
         AutostartFacts{"thing", "Thing", "thing", false, true, true, {"thing"}}},
        {"restarted by the session", "thing", entry("X-GNOME-AutoRestart=true\n"), kde,
         AutostartFacts{"thing", "Thing", "thing", false, true, true, {"thing"}}},
        {"not restarted", "thing", entry("X-GNOME-AutoRestart=false\n"), kde,
         AutostartFacts{"thing", "Thing", "thing", false, true, false, {"thing"}}},
        {"polkit agent by id", "polkit-mate-authentication-agent-1", entry(""), kde,
         AutostartFacts{
             "polkit-mate-authentication-agent-1", "Thing", "thing", false, true, true, {"thing"}}},
        {"keyring by id", "gnome-keyring-secrets", entry(""), kde,
         AutostartFacts{"gnome-keyring-secrets", "Thing", "thing", false, true, true, {"thing"}}},
        {"id merely containing polkit", "my-polkit-thing", entry(""), kde,
         AutostartFacts{"my-polkit-thing", "Thing", "thing", false, true, false, {"thing"}}},
        {"open quote leaves no program", "thing",
         "[Desktop Entry]\nType=Application\nExec=\"/opt/thing --x\n", kde,
         AutostartFacts{"thing", "", "", false, true, false, {}}},
        {"a link, not an application", "thing", "[Desktop Entry]\nType=Link\nURL=x\n", kde,
         std::nullopt},
        {"not UTF-8", "thing", entry("Comment=caf\xE9\n"), kde, std::nullopt},
        {"broken line", "thing", entry("no equals sign\n"), kde, std::nullopt},
    };
    // SCOPED_TRACE puts the case name on any failure inside this loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(autostartFacts(c.id, c.text, c.session), c.expected);
    }
}

} // namespace
