#pragma once

#include <string>
#include <string_view>

namespace velmo::core {

// Words in the app's texts that name another platform's places and products, and what Linux
// users see instead. One table, so a text and any code that looks for a phrase in it agree.
struct PlatformWord {
    std::string_view original;
    std::string_view replacement;
};

// Whole phrases first (they must win over the single words inside them), then words.
inline constexpr PlatformWord kPlatformWords[] = {
    // Onboarding: where Velmo lives, and how its helper is approved.
    {"Drag Velmo.app from the DMG into your Applications folder, then reopen Velmo from there.",
     "Install Velmo from the package, then reopen Velmo from your system applications folder."},
    {"drag a fresh copy from the DMG into your Applications folder, and reopen it from there",
     "reinstall the package, and reopen it from your system applications folder"},
    {"the DMG copy was interrupted", "the package was installed only in part"},
    {"move Velmo to the Trash", "remove the Velmo package"},
    {"System Settings just opened. Toggle Velmo on, then come back.",
     "The approval prompt just opened. Approve Velmo's helper, then come back."},
    {"Open General \u2192 Login Items & Extensions. Scroll to \"Allow in the Background\" and turn "
     "Velmo on.",
     "Enter an administrator's password to approve Velmo's helper for your account."},
    {"Reopens the System Settings Login Items pane if you closed it",
     "Reopens the approval prompt if you closed it"},
    {"Toggle Velmo on in System Settings to continue", "Approve Velmo's helper to continue"},
    {"In System Settings", "In the approval prompt"},
    {"Open Settings again", "Open approval again"},
    // On Linux nothing in the system ties a helper to where its app lives: Velmo's own helper
    // turns away any copy of Velmo but the one installed system-wide.
    {"macOS only lets apps living in /Applications run a background helper. This is a security "
     "guarantee, not a Velmo rule.",
     "Velmo's helper only serves the copy of Velmo installed in the system "
     "applications folder. This is Velmo's own rule, not the system's."},
    {"Move Velmo to Applications", "Install Velmo system-wide"},
    {"Open Applications", "Open system applications folder"},
    {"/Applications", "the system applications folder"},
    {"app bundle", "package"},
    {"up top", "in the panel"},
    {"Approve Velmo in Login Items for a full polish.",
     "Approve Velmo's helper for a full polish."},
    {"Open Settings and approve Velmo under Allow in the Background.",
     "Open Settings to approve Velmo's helper."},
    {"Approve Velmo in System Settings → Login Items.", "Approve Velmo's helper."},
    // The toast about a change the helper could not make: the remedy is approving the helper.
    {"Approve Velmo under Allow in the Background", "Approve Velmo's helper"},
    {"Open Login Items in System Settings", "Approve Velmo's helper"},
    {"System Settings is now open.", "The approval prompt is now open."},
    {"Applications folder", "system applications folder"},
    {"the DMG", "the package"},
    {"XPC error", "Helper connection error"},
    {"macOS", "the system"},
    {"Mac", "computer"},
    {"Finder", "Files"},
    {"Dock", "Panel"},
    // Where a text is about approving Velmo's own helper, it names that approval, not the
    // desktop's startup list.
    {"Approve Velmo in Login Items", "Approve Velmo's helper"},
    {"Open Settings, then General, then Login Items to approve Velmo.",
     "Approve Velmo's helper for a full polish."},
    {"Opens System Settings to Login Items so you can approve Velmo's background helper.",
     "Opens the system's approval prompt so you can approve Velmo's background helper."},
    {"Login Items", "Startup Applications"},
};

// `text` with every table entry replaced where it stands as whole words. A replacement that
// starts the text or a sentence starts with a capital ("macOS couldn't…" → "The system
// couldn't…").
std::string platformText(std::string_view text);

} // namespace velmo::core
