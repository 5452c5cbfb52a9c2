#include "core/PlatformWords.h"

#include <gtest/gtest.h>

using velmo::core::platformText;

TEST(PlatformWords, ReplacesWholeWordsAndPhrasesBeforeTheirWords) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const auto& c : {
             Case{"A gentle tidy. Approve Velmo in Login Items for a full polish.",
                  "A gentle tidy. Approve Velmo's helper for a full polish."},
             Case{"Open Login Items", "Open Startup Applications"},
             Case{"Restart Dock", "Restart Panel"},
             Case{"Reveal in Finder", "Reveal in Files"},
             Case{"Your Mac feels lighter.", "Your computer feels lighter."},
             Case{"macOS 14", "the system 14"},
             Case{"Machine and Macintosh stay", "Machine and Macintosh stay"},
             Case{"Velmo needs to live in your Applications folder. Drag Velmo there from the DMG, "
                  "then reopen.",
                  "Velmo needs to live in your system applications folder. Drag Velmo there from "
                  "the package, then reopen."},
             Case{"System Settings", "System Settings"},
             Case{"Approve Velmo in Login Items", "Approve Velmo's helper"},
             Case{"Background helper isn't ready. Open Settings, then General, then Login Items "
                  "to approve Velmo.",
                  "Background helper isn't ready. Approve Velmo's helper for a full polish."},
             Case{"Opens System Settings to Login Items so you can approve Velmo's background "
                  "helper.",
                  "Opens the system's approval prompt so you can approve Velmo's background "
                  "helper."},
             Case{"XPC error: connection refused", "Helper connection error: connection refused"},
         }) {
        EXPECT_EQ(platformText(c.in), c.out) << c.in;
    }
}

// A text that looks for a phrase reads the phrase through the same table as the text it looks
// in, so the two always agree.
TEST(PlatformWords, APhraseLookedForIsFoundInTheSentenceItCameFrom) {
    const std::string sentence =
        platformText("A gentle tidy. Approve Velmo in Login Items for a full polish.");
    EXPECT_NE(sentence.find(platformText("Approve Velmo in Login Items")), std::string::npos);
}
