/*
 * Checks platformText, which rewrites user-facing text by replacing fixed words and phrases with
 * other wording. Each case compares a whole input string with its expected output. The cases show
 * longer phrases replaced before the words inside them, and matching only on whole words. They
 * also show a capital on a replacement that opens the text or a sentence, and onboarding sentences
 * rewritten as units. The last test checks that a phrase and a sentence containing it agree once
 * both pass through platformText.
 */
#include "core/PlatformWords.h"

#include <gtest/gtest.h>

using velmo::core::platformText;

TEST(PlatformWords, ReplacesWholeWordsAndPhrasesBeforeTheirWords) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Words match only whole: "Mac" before "?" or a newline is replaced, while "Machine" and
    // "Macintosh" are left alone.
    for (const auto& c : {
             // The approval phrase is rewritten as one unit, not word by word. Shorter inputs such
             // as "Open Login Items" have their own replacement. "System Settings" on its own is
             // left untouched, though longer phrases containing it are rewritten.
             Case{"A gentle tidy. Approve Velmo in Login Items for a full polish.",
                  "A gentle tidy. Approve Velmo's helper for a full polish."},
             Case{"Approve Velmo in System Settings → Login Items.", "Approve Velmo's helper."},
             Case{"Open Login Items", "Open Startup Applications"},
             Case{"Restart Dock", "Restart Panel"},
             Case{"Reveal in Finder", "Reveal in Files"},
             Case{"Your Mac feels lighter.", "Your computer feels lighter."},
             Case{"macOS 14", "The system 14"},
             Case{"It needs macOS. macOS blocked it! Mac? Mac\nmacOS",
                  "It needs the system. The system blocked it! Computer? Computer\nThe system"},
             Case{"Quit. Your Mac.", "Quit. Your computer."},
             Case{"Needs macOS 14", "Needs the system 14"},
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
        // The input is streamed into the failure message, so a mismatch names its case.
        EXPECT_EQ(platformText(c.in), c.out) << c.in;
    }
}

// A replacement that starts the text or a sentence takes a capital; one inside a sentence, or
// after an abbreviation-like word without a full stop, does not.
TEST(PlatformWords, CapitalisesAReplacementThatStartsATextOrASentence) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const auto& c : {
             // A capital follows the start of the text or a ".", "!" or "?" plus whitespace, even
             // two spaces. After a comma, or inside a sentence, the replacement stays lower case.
             // A path at the very start of the text also takes a capital.
             Case{"macOS couldn't find the helper inside the app bundle.",
                  "The system couldn't find the helper inside the package."},
             Case{"Done. macOS will ask.", "Done. The system will ask."},
             Case{"Really?  macOS again!", "Really?  The system again!"},
             Case{"Wow! up top it is", "Wow! In the panel it is"},
             Case{"Ask macOS first.", "Ask the system first."},
             Case{"Velmo, macOS and you", "Velmo, the system and you"},
             Case{"/Applications only", "The system applications folder only"},
         }) {
        EXPECT_EQ(platformText(c.in), c.out) << c.in;
    }
}

// Every onboarding phrase the table carries, as the onboarding screens use it.
TEST(PlatformWords, OnboardingPhrases) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const auto& c : {
             // Several outputs change the sentence's structure, not only single words, so these
             // inputs are replaced as whole phrases. Shorter entries such as "In System Settings"
             // and "Open Settings again" map on their own.
             Case{"When your Mac feels tight, click the Velmo icon up top and press Polish.",
                  "When your computer feels tight, click the Velmo icon in the panel and press "
                  "Polish."},
             Case{"Move Velmo to Applications", "Install Velmo system-wide"},
             Case{"Open Applications", "Open system applications folder"},
             Case{"macOS only lets apps living in /Applications run a background helper. This is "
                  "a security guarantee, not a Velmo rule.",
                  "Velmo's helper only serves the copy of Velmo installed in the "
                  "system applications folder. This is Velmo's own rule, not the system's."},
             Case{"Drag Velmo.app from the DMG into your Applications folder, then reopen Velmo "
                  "from there.",
                  "Install Velmo from the package, then reopen Velmo from your system "
                  "applications folder."},
             Case{"macOS couldn't find the helper inside the Velmo app bundle. This usually means "
                  "the DMG copy was interrupted or the app got moved while open.",
                  "The system couldn't find the helper inside the Velmo package. This usually "
                  "means the package was installed only in part or the app got moved while "
                  "open."},
             Case{"Quit Velmo, drag a fresh copy from the DMG into your Applications folder, and "
                  "reopen it from there.",
                  "Quit Velmo, reinstall the package, and reopen it from your system applications "
                  "folder."},
             Case{"macOS will ask you to approve a small background helper. It only runs when "
                  "Velmo asks, and uninstalls when you move Velmo to the Trash.",
                  "The system will ask you to approve a small background helper. It only runs "
                  "when Velmo asks, and uninstalls when you remove the Velmo package."},
             Case{"System Settings just opened. Toggle Velmo on, then come back.",
                  "The approval prompt just opened. Approve Velmo's helper, then come back."},
             Case{"In System Settings", "In the approval prompt"},
             Case{"Approve Velmo under Allow in the Background to remove Notes",
                  "Approve Velmo's helper to remove Notes"},
             Case{"Approve Velmo under Allow in the Background to remove Notes. System "
                  "Settings is now open.",
                  "Approve Velmo's helper to remove Notes. The approval prompt is now open."},
             Case{"Open Login Items in System Settings", "Approve Velmo's helper"},
             Case{"Open General \u2192 Login Items & Extensions. Scroll to \"Allow in the "
                  "Background\" and turn Velmo on.",
                  "Enter an administrator's password to approve Velmo's helper for your "
                  "account."},
             Case{"Open Settings again", "Open approval again"},
             Case{"Reopens the System Settings Login Items pane if you closed it",
                  "Reopens the approval prompt if you closed it"},
             Case{"Toggle Velmo on in System Settings to continue",
                  "Approve Velmo's helper to continue"},
             Case{"Velmo needs to live in your Applications folder before it can install the "
                  "helper.",
                  "Velmo needs to live in your system applications folder before it can install "
                  "the helper."},
         }) {
        EXPECT_EQ(platformText(c.in), c.out) << c.in;
    }
}

// A text that looks for a phrase reads the phrase through the same table as the text it looks
// in, so the two always agree.
TEST(PlatformWords, APhraseLookedForIsFoundInTheSentenceItCameFrom) {
    const std::string sentence =
        platformText("A gentle tidy. Approve Velmo in Login Items for a full polish.");
    // Both calls use the same table, so the rewritten phrase is a substring of the rewritten
    // sentence. Searching for the unconverted phrase would fail, because the sentence no longer
    // contains it.
    EXPECT_NE(sentence.find(platformText("Approve Velmo in Login Items")), std::string::npos);
}
