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
    {"Approve Velmo in Login Items for a full polish.",
     "Approve Velmo's helper for a full polish."},
    {"Open Settings and approve Velmo under Allow in the Background.",
     "Open Settings to approve Velmo's helper."},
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

// `text` with every table entry replaced where it stands as whole words.
std::string platformText(std::string_view text);

} // namespace velmo::core
