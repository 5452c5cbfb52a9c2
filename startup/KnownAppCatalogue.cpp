/*
 * Holds a fixed table of bundle-identifier prefixes, each with a display name, a description and
 * whether touching the item needs confirmation, plus a few exact Linux ids that point back into
 * that table by row number. lookUpKnownApp tries the prefixes in table order, then the Linux ids.
 * Only when neither matches does it build an answer from the caller's name and a description
 * chosen by keywords in the label. Descriptions always pass through core::platformText while names
 * are copied as written, and the tables are constexpr, so the spans handed out stay valid for the
 * whole run.
 */
#include "startup/KnownAppCatalogue.h"

#include "core/PlatformWords.h"

#include <algorithm>
#include <array>

namespace velmo::startup {
namespace {

// Descriptions used by more than one row are named once, so those rows stay word for word the
// same.
constexpr std::string_view kMusic =
    "Opens with your Mac so music plays instantly when you want it.";
constexpr std::string_view kDropbox =
    "Keeps your Dropbox folder in sync between your Mac and the cloud.";
constexpr std::string_view kChromeUpdater = "Updates Google Chrome quietly in the background.";
constexpr std::string_view kMessages =
    "Stays ready in the background so messages come through right away.";
constexpr std::string_view kCreativeCloud =
    "Keeps Adobe apps up to date and signs you in automatically.";
constexpr std::string_view kProjects =
    "Stays ready in the background so your projects open quickly.";
constexpr std::string_view kNotion = "Stays ready so your pages are always a click away.";
constexpr std::string_view kPasswords = "Stays ready to fill in passwords when you need them.";
constexpr std::string_view kLauncher = "Stays ready so you can search and run commands any time.";
constexpr std::string_view kDesigns = "Stays ready so your designs open quickly.";
constexpr std::string_view kRemote = "Lets other trusted people connect to this Mac.";
constexpr std::string_view kChat = "Stays ready so you can start a chat any time.";

// Searched top to bottom with a case-sensitive starts_with, so order decides: row 37's general
// prefix stands after row 36, which extends it, and rows 9 and 10 differ only in case because a
// match never ignores it. The declared size must equal the number of rows written, since any
// surplus element would be built with an empty prefix, which every identifier starts with.
constexpr std::array<KnownAppRow, 64> kRows{{
    {"com.spotify.client", "Spotify", kMusic, false},
    {"com.apple.Music", "Apple Music", kMusic, false},
    {"com.microsoft.OneDrive", "OneDrive",
     "Keeps your files in sync between your Mac and the cloud.", true},
    {"com.google.drivefs", "Google Drive", "Keeps your Google Drive folder in sync with your Mac.",
     true},
    {"com.getdropbox.dropbox", "Dropbox", kDropbox, true},
    {"com.dropbox", "Dropbox", kDropbox, true},
    {"com.apple.bird", "iCloud Drive", "Keeps your iCloud files up to date across your devices.",
     true},
    {"com.box.desktop", "Box", "Keeps your Box files in sync with your Mac.", true},
    {"com.google.Keystone", "Google Chrome Updater", kChromeUpdater, false},
    {"com.google.keystone", "Google Chrome Updater", kChromeUpdater, false},
    {"org.mozilla.updater", "Firefox Updater", "Updates Firefox quietly in the background.", false},
    {"com.microsoft.EdgeUpdater", "Microsoft Edge Updater",
     "Updates Microsoft Edge in the background.", false},
    {"com.brave.Updater", "Brave Updater", "Updates Brave quietly in the background.", false},
    {"com.microsoft.autoupdate", "Microsoft AutoUpdate",
     "Checks for updates to your Microsoft apps like Word, Excel and Outlook.", false},
    {"com.microsoft.teams", "Microsoft Teams",
     "Stays ready in the background so calls and messages arrive right away.", false},
    {"com.microsoft.office", "Microsoft Office",
     "Keeps your Microsoft Office apps ready to open quickly.", false},
    {"com.hnc.Discord", "Discord",
     "Stays ready in the background so messages and calls come through right away.", false},
    {"com.tinyspeck.slackmacgap", "Slack",
     "Stays ready in the background so messages and mentions come through right away.", false},
    {"net.whatsapp.WhatsApp", "WhatsApp", kMessages, false},
    {"com.tdesktop.Telegram", "Telegram", kMessages, false},
    {"com.apple.iChat", "Messages", kMessages, false},
    {"com.adobe.acc", "Adobe Creative Cloud", kCreativeCloud, false},
    {"com.adobe.ccxprocess", "Adobe Creative Cloud", kCreativeCloud, false},
    {"com.adobe.AdobeCreativeCloud", "Adobe Creative Cloud", kCreativeCloud, false},
    {"com.adobe", "Adobe", "Keeps Adobe apps up to date in the background.", false},
    {"us.zoom.xos", "Zoom", "Stays ready so you can join meetings quickly.", false},
    {"com.loom.desktop", "Loom", "Stays ready so you can record a video any time.", false},
    {"com.docker", "Docker Desktop",
     "Runs developer tools in the background so containers can start instantly.", false},
    {"com.jetbrains.toolbox", "JetBrains Toolbox",
     "Stays ready in the background so you can open JetBrains projects quickly.", false},
    {"com.jetbrains", "JetBrains", "Stays ready in the background so JetBrains tools open quickly.",
     false},
    {"com.github.GitHubClient", "GitHub Desktop",
     "Keeps your repositories in sync and notifies you of new activity.", false},
    {"com.postmanlabs.mac", "Postman", "Stays ready so you can open API requests quickly.", false},
    {"com.sublimetext", "Sublime Text", "Stays ready in the background so projects open quickly.",
     false},
    {"com.microsoft.VSCode", "VS Code", kProjects, false},
    {"notion.id", "Notion", kNotion, false},
    {"com.notion.calendar", "Notion Calendar",
     "Watches your calendar so Notion can remind you of events.", false},
    {"com.notion", "Notion", kNotion, false},
    {"net.shinyfrog.bear", "Bear", "Stays ready so your notes are always a click away.", false},
    {"com.todesktop.230313mzl4w4u92", "Cursor", kProjects, false},
    {"com.1password.1password", "1Password", kPasswords, true},
    {"com.agilebits.onepassword", "1Password", kPasswords, true},
    {"com.lastpass.LastPass", "LastPass", kPasswords, true},
    {"com.bitwarden.desktop", "Bitwarden", kPasswords, true},
    {"com.knollsoft.Rectangle", "Rectangle",
     "Runs quietly in your menu bar so your window shortcuts always work.", false},
    {"com.if.Amphetamine", "Amphetamine",
     "Runs quietly in your menu bar so it can keep your Mac awake when you need it.", false},
    {"com.raycast.macos", "Raycast", kLauncher, false},
    {"com.runningwithcrayons.Alfred", "Alfred", kLauncher, false},
    {"com.apple.ScriptEditor2", "Script Editor", "Runs scripts and AppleScript for your apps.",
     false},
    {"com.figma.Desktop", "Figma", kDesigns, false},
    {"com.bohemiancoding.sketch3", "Sketch", kDesigns, false},
    {"com.teamviewer", "TeamViewer", kRemote, false},
    {"com.anydesk.AnyDesk", "AnyDesk", kRemote, false},
    {"com.logitech.optionsplus", "Logi Options+",
     "Keeps your Logitech mouse and keyboard customisations working.", false},
    {"com.elgato", "Elgato", "Keeps your Elgato devices ready to use.", false},
    {"com.tailscale.ipn", "Tailscale",
     "Stays connected so your private network is always available.", true},
    {"com.nordvpn.NordVPN", "NordVPN", "Stays ready so your VPN connects whenever you need it.",
     true},
    {"com.backblaze.bzbmenu", "Backblaze", "Keeps your Mac backed up in the background.", true},
    {"com.carbon-copy-cloner", "Carbon Copy Cloner", "Runs scheduled backups of your Mac.", true},
    {"com.openai.chat", "ChatGPT", kChat, false},
    {"com.anthropic.claudefordesktop", "Claude", kChat, false},
    {"com.lwouis.alt-tab-macos", "AltTab",
     "Runs quietly in your menu bar so Alt-Tab can switch between windows.", false},
    {"com.rogueamoeba.arkaudiod", "ARK Audio",
     "Handles audio routing for Rogue Amoeba apps like Audio Hijack and Loopback.", false},
    {"com.macpaw.CleanMyMac", "CleanMyMac Updater",
     "Checks for updates to CleanMyMac quietly in the background.", false},
    {"com.ledger.live", "Ledger Live", "Stays ready to talk to your Ledger hardware wallet.",
     false},
}};

// On Linux an app is known by its desktop-file id, which no prefix above matches; these are the
// ids the same apps install under (distribution packages and Flathub), so sync clients and
// password managers still ask before they are touched.
constexpr std::array<LinuxAppId, 9> kLinuxIds{{
    {"spotify", 1},
    {"com.spotify.Client", 1},
    {"dropbox", 5},
    {"discord", 17},
    {"com.discordapp.Discord", 17},
    {"slack", 18},
    {"com.slack.Slack", 18},
    {"code", 34},
    {"1password", 40},
}};

// Up to three substrings that select one description; a group with fewer words leaves its
// remaining slots as empty views.
struct Keywords {
    std::array<std::string_view, 3> words;
    std::string_view description;
};

// Groups are tried in this order and the first substring found wins: a label lowercased to
// "com.example.syncupdater" contains both "sync" and "updater" but gets the update description
// because that group comes first.
constexpr std::array<Keywords, 4> kKeywords{{
    {{"autoupdate", "updater", ".update"}, "Checks for updates quietly in the background."},
    {{"sync"}, "Keeps files or settings in sync in the background."},
    {{"launchatlogin"}, "Opens with your Mac so it's ready when you are."},
    {{"notif", "push"}, "Listens for new notifications in the background."},
}};
// Used when no keyword occurs in the label, including when the label is empty.
constexpr std::string_view kFallback = "Runs quietly in the background.";

// The row's name is copied unchanged, only its description goes through core::platformText, and
// the confirmation flag is kept.
KnownAppInfo fromRow(const KnownAppRow& row) {
    return {std::string(row.name), core::platformText(row.description), row.requiresConfirmation};
}

// Lowers only A to Z and leaves every other byte, including those of multibyte characters, so
// matching does not depend on the locale.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Lowercases a copy of the label and searches it for plain substrings: "Push Notifications"
// becomes "push notifications" and picks the notification group through "notif".
std::string_view fallbackDescription(std::string_view label) {
    std::string lowered(label);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lowerAscii);
    for (const auto& k : kKeywords) {
        for (const auto word : k.words) {
            // An empty word would be found at position 0 of any label, so the padding slots have
            // to be skipped.
            if (!word.empty() && lowered.find(word) != std::string::npos) {
                return k.description;
            }
        }
    }
    return kFallback;
}

} // namespace

std::span<const KnownAppRow> knownAppRows() {
    return kRows;
}

std::span<const LinuxAppId> linuxAppIds() {
    return kLinuxIds;
}

// Without a bundle identifier neither table is searched and the result is always the fallback,
// with requiresConfirmation false.
KnownAppInfo lookUpKnownApp(const std::optional<std::string>& bundleID, std::string_view label,
                            std::string_view name) {
    if (bundleID) {
        for (const auto& row : kRows) {
            // A prefix match, not equality: "com.example.app.helper" would take a row whose prefix
            // is "com.example.app".
            if (std::string_view(*bundleID).starts_with(row.prefix)) {
                return fromRow(row);
            }
        }
        for (const auto& known : kLinuxIds) {
            // Reached only when no prefix matched, and the Linux id must equal the whole
            // identifier.
            if (*bundleID == known.id) {
                // The stored row counts from 1, hence the minus one; each row number in kLinuxIds
                // must lie between 1 and 64, since nothing here checks it.
                return fromRow(kRows[static_cast<std::size_t>(known.row - 1)]);
            }
        }
    }
    // The name comes from `name` while keywords are looked for in `label`, so the two can differ.
    return {std::string(name), core::platformText(fallbackDescription(label)), false};
}

} // namespace velmo::startup
