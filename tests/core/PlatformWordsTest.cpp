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
             Case{"macOS 14", "The system 14"},
             Case{"It needs macOS. macOS blocked it! Mac? Mac\nmacOS",
                  "It needs the system. The system blocked it! Computer? Computer\nThe system"},
             Case{"Quit. Your Mac.", "Quit. Your computer."},
             Case{"Machine and Macintosh stay", "Machine and Macintosh stay"},
             Case{"Velmo needs to live in your Applications folder. Drag Velmo there from the DMG, "
                  "then reopen.",
                  "Velmo needs to live in your system applications folder. Drag Velmo there from "
                  "the package, then reopen."},
             Case{"System Settings", "System Settings"},
             Case{"XPC error: connection refused", "Helper connection error: connection refused"},
         }) {
        EXPECT_EQ(platformText(c.in), c.out) << c.in;
    }
}
