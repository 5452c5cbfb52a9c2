// The small views a row is made of: buttons and their press, the callout, the icon, the ring.
#include "startup/views/CountdownRing.h"
#include "startup/views/MetaLine.h"
#include "startup/views/RowButtons.h"
#include "startup/views/StartupAppIcon.h"
#include "startup/views/StartupCalloutView.h"
#include "startup/views/StartupScreenPieces.h"
#include "tests/startup/views/StartupViewsFixture.h"
#include "tests/support/TempDir.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <cmath>

namespace velmo::startup {
namespace {

using namespace std::chrono_literals;
using testing::StartupViewsFixture;

using RowButtonsTest = StartupViewsFixture;

::testing::AssertionResult sameColor(const design::Color& a, const design::Color& b) {
    // Takes the largest difference over the four channels; under 1e-9 counts as equal, and a
    // failure prints both colours as (r,g,b,a).
    const double d = std::max(
        {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
    if (d < 1e-9) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << a.r << "," << a.g << "," << a.b << "," << a.a << ") is not (" << b.r << ","
           << b.g << "," << b.b << "," << b.a << ")";
}

QPoint centre(const RowActionButton& b) {
    // frameRect's centre is in floating point; toPoint rounds it to the nearest integer pixel for
    // QTest.
    return b.frameRect().center().toPoint();
}

TEST_F(RowButtonsTest, AHeldButtonShrinksReleasesAndStillClicks) {
    int clicks = 0;
    RemoveButton remove(kit, [&] { ++clicks; });
    remove.show();
    // A press alone shrinks the button to kPressedScale without a click; the click fires on
    // release, and the scale then springs back to 1.
    QTest::mousePress(&remove, Qt::LeftButton, {}, centre(remove));
    EXPECT_TRUE(remove.pressed());
    settle();
    EXPECT_NEAR(remove.scale(), RowActionButton::kPressedScale, 1e-3);
    EXPECT_EQ(clicks, 0);
    QTest::mouseRelease(&remove, Qt::LeftButton, {}, centre(remove));
    EXPECT_FALSE(remove.pressed());
    EXPECT_EQ(clicks, 1);
    settle();
    EXPECT_NEAR(remove.scale(), 1.0, 1e-3);
    EXPECT_FALSE(clock.running()); // nothing moves at rest
}

TEST_F(RowButtonsTest, HoverLiftsOnASpringThatOvershootsAndSettles) {
    EnableButton enable(kit, [] {});
    enable.setHovered(true);
    // peak starts at the resting scale of 1, so after 300 ms sampled every 10 ms it holds the
    // spring's highest point.
    double peak = 1;
    for (int i = 0; i < 30; ++i) {
        sched.advance(10ms);
        peak = std::max(peak, enable.scale());
    }
    EXPECT_GT(peak, RowActionButton::kHoverScale); // damping 0.7 overshoots a little
    settle();
    EXPECT_NEAR(enable.scale(), RowActionButton::kHoverScale, 1e-4);
    enable.setHovered(false);
    settle();
    EXPECT_NEAR(enable.scale(), 1.0, 1e-4);
}

TEST_F(RowButtonsTest, AnInactiveQuitIgnoresClicksAndNeverScales) {
    int quits = 0;
    QuitButton quit(kit, false, [&] { ++quits; });
    quit.show();
    // Mouse, Space and hover all do nothing while the button is inactive: hovered() stays false,
    // the scale stays 1 and the shadow is transparent.
    QTest::mouseClick(&quit, Qt::LeftButton, {}, centre(quit));
    QTest::keyClick(&quit, Qt::Key_Space);
    quit.setHovered(true);
    settle();
    EXPECT_EQ(quits, 0);
    EXPECT_DOUBLE_EQ(quit.scale(), 1.0);
    EXPECT_FALSE(quit.hovered());
    EXPECT_EQ(quit.toolTip(),
              QStringLiteral("Nothing to quit - this app isn't currently running."));
    EXPECT_EQ(quit.look().shadow.color.a, 0);

    // Once active, the same click quits, and the tooltip switches to the running-app text.
    quit.setActive(true);
    QTest::mouseClick(&quit, Qt::LeftButton, {}, centre(quit));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(quit.toolTip(), QStringLiteral("Quit the running app now. It can still launch later "
                                             "if you keep it enabled."));
}

TEST_F(RowButtonsTest, KeyboardActivatesOnce) {
    int disables = 0;
    DisableButton disable(kit, std::nullopt, [&] { ++disables; });
    disable.show();
    QTest::keyClick(&disable, Qt::Key_Space);
    QTest::keyClick(&disable, Qt::Key_Return);
    // Space and Return each activate once, giving two; StrongFocus accepts both tab and click
    // focus.
    EXPECT_EQ(disables, 2);
    EXPECT_EQ(disable.focusPolicy(), Qt::StrongFocus);
}

TEST_F(RowButtonsTest, DisableFirmsUpUnderThePointerInEachLook) {
    DisableButton disable(kit, QStringLiteral("tip"), [] {});
    EXPECT_EQ(disable.toolTip(), QStringLiteral("tip"));
    EXPECT_TRUE(sameColor(disable.look().fillTop, design::Color::white(0.55)));
    disable.setHovered(true);
    settle();
    EXPECT_TRUE(sameColor(disable.look().foreground, design::VelmoTheme::ink));
    // The look is switched after the hover has settled, and the fill and border follow the dark
    // look's values.
    useLook(true);
    EXPECT_TRUE(sameColor(disable.look().fillTop, design::Color::white(0.1)));
    EXPECT_TRUE(sameColor(disable.look().border, design::Color::white(0.22)));
    // nullopt falls back to the default Disable tooltip shown on the card.
    disable.setTooltip(std::nullopt);
    EXPECT_EQ(
        disable.toolTip(),
        QStringLiteral("Stop this app from launching at login. You can re-enable it any time."));
}

using CalloutTest = StartupViewsFixture;

TEST_F(CalloutTest, KeepItOnFoldsTheNoteAwayAndAsksNothing) {
    int pauses = 0;
    StartupCalloutView callout(kit, heavy("docker"), [&] { ++pauses; });
    callout.resize(400, callout.heightForWidth(400));
    callout.show();
    const int full = callout.heightForWidth(400);
    // The note needs a real height for the fold checks below to mean anything.
    ASSERT_GT(full, 40);
    QTest::mouseClick(&callout.keepButton(), Qt::LeftButton);
    EXPECT_TRUE(callout.hiddenAfterAction());
    sched.advance(90ms); // half of 0.18 s, eased out: more than half folded
    // Eased out, the first half of the time folds more than half the height, so it is below full /
    // 2 but not yet 0.
    EXPECT_LT(callout.heightForWidth(400), full / 2);
    EXPECT_GT(callout.heightForWidth(400), 0);
    settle();
    EXPECT_EQ(callout.heightForWidth(400), 0);
    EXPECT_FALSE(callout.isVisible());
    EXPECT_EQ(pauses, 0);
}

TEST_F(CalloutTest, PauseItAsksTheOwnerOnceAndFolds) {
    int pauses = 0;
    StartupCalloutView callout(kit, heavy("docker"), [&] { ++pauses; });
    callout.resize(400, callout.heightForWidth(400));
    callout.show();
    QTest::mouseClick(&callout.pauseButton(), Qt::LeftButton);
    // The second click arrives before the fold ends and does not call the owner again, so pauses
    // stays 1.
    QTest::mouseClick(&callout.pauseButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(callout.heightForWidth(400), 0);
}

TEST_F(CalloutTest, TextIsHeadlineAndBodyAsOneParagraph) {
    StartupItem i = heavy("docker");
    i.displayName = "Docker Desktop";
    StartupCalloutView callout(kit, i, [] {});
    // Headline and body are joined with two spaces into one accessible name, and the display name
    // appears inside the body.
    EXPECT_EQ(callout.text().accessibleName(),
              QStringLiteral("This one is working hard even when you're not using it.  You can "
                             "safely pause it. Docker Desktop will still open when you need it, "
                             "just without waking up in the background."));
    // A narrower note wraps onto more lines and grows.
    EXPECT_GT(callout.heightForWidth(260), callout.heightForWidth(600));
}

TEST_F(CalloutTest, PrimaryDeepensOnHoverSecondaryKeepsItsBorder) {
    CalloutButton primary(kit, QStringLiteral("Pause it"), CalloutButton::Style::primary, [] {});
    CalloutButton secondary(kit, QStringLiteral("Keep it on"), CalloutButton::Style::secondary,
                            [] {});
    // Both looks are checked, with the hover reset and settled first in each, so each look starts
    // from rest.
    for (bool dark : {false, true}) {
        useLook(dark);
        primary.setHovered(false);
        secondary.setHovered(false);
        settle();
        EXPECT_TRUE(sameColor(primary.fillColor(), design::VelmoTheme::teal));
        const design::Color border = secondary.borderColor();
        primary.setHovered(true);
        secondary.setHovered(true);
        settle();
        EXPECT_TRUE(sameColor(primary.fillColor(), design::VelmoTheme::tealDeep));
        // The secondary border stays the same under hover, while its fill becomes near-white in
        // the light look and faint white in the dark one.
        EXPECT_EQ(secondary.borderColor(), border);
        EXPECT_TRUE(sameColor(secondary.fillColor(), design::Color::white(dark ? 0.10 : 0.95)));
    }
}

using AppIconTest = StartupViewsFixture;

TEST_F(AppIconTest, MonogramIsTheFirstCharacterAsWritten) {
    struct Case {
        const char* name;
        const char* letter;
    };
    // The monogram is the first user-perceived character, not the first code unit: an accent or
    // skin-tone modifier stays with its base, case is kept, and an empty name gives an empty
    // monogram.
    const Case cases[] = {
        {"zoom", "z"},
        {"Zoom", "Z"},
        {"", ""},
        {"e\u0301cole", "e\u0301"},                          // a letter and its combining accent
        {"\U0001F44D\U0001F3FD ok", "\U0001F44D\U0001F3FD"}, // an emoji with its skin tone
        {"\u00c9t\u00e9", "\u00c9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartupAppIcon::monogram(QString::fromUtf8(c.name)), QString::fromUtf8(c.letter))
            << c.name;
    }
}

TEST_F(AppIconTest, IconComesFromTheAppEntryAndIsReadOncePerPath) {
    test::TempDir dir;
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const std::string png = dir.file("app.png");
    ASSERT_TRUE(red.save(QString::fromStdString(png)));
    const std::string entry =
        dir.write("acme.desktop",
                  "[Desktop Entry]\nType=Application\nName=Acme\nExec=acme\nIcon=" + png + "\n");
    const std::string noIcon =
        dir.write("plain.desktop", "[Desktop Entry]\nType=Application\nName=Plain\nExec=plain\n");
    const std::string missingFile =
        dir.write("gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nIcon=" +
                                      dir.file("no.png") + "\n");
    const std::string broken = dir.write("broken.desktop", "not a key file\n");

    // Only the entry with a readable icon file gives an image; no Icon key, a missing file, a
    // malformed entry or an absent entry all give a null image.
    EXPECT_FALSE(icons.iconFor(entry).isNull());
    EXPECT_TRUE(icons.iconFor(noIcon).isNull());
    EXPECT_TRUE(icons.iconFor(missingFile).isNull());
    EXPECT_TRUE(icons.iconFor(broken).isNull());
    EXPECT_TRUE(icons.iconFor(dir.file("absent.desktop")).isNull());
    // Read once: the entry changing afterwards changes nothing until the next run.
    dir.write("acme.desktop", "[Desktop Entry]\nType=Application\nName=Acme\nExec=acme\n");
    EXPECT_FALSE(icons.iconFor(entry).isNull());
    // Five paths were looked up, failures included, and the repeated lookup of entry hit the cache
    // instead of adding a sixth.
    EXPECT_EQ(icons.size(), 5u);

    StartupItem withApp = item("acme");
    withApp.appURL = entry;
    // The app icon is shown only when appURL is set; without it the view draws the monogram at 36
    // by 36.
    StartupAppIcon shown(kit, icons, withApp, 36);
    EXPECT_TRUE(shown.showsAppIcon());
    StartupItem withoutApp = item("acme");
    StartupAppIcon monogram(kit, icons, withoutApp, 36);
    EXPECT_FALSE(monogram.showsAppIcon());
    EXPECT_EQ(monogram.size(), QSize(36, 36));
}

using CountdownRingTest = StartupViewsFixture;

TEST_F(CountdownRingTest, EachStepIsReachedLinearlyInATenth) {
    CountdownRing ring(kit, 1.0);
    ring.setProgress(0.9);
    sched.advance(50ms);
    // The ring moves linearly from 1.0 to 0.9 over 0.1 s, so at 50 ms it is half way: 0.95.
    EXPECT_NEAR(ring.presentedProgress(), 0.95, 1e-6);
    sched.advance(50ms);
    EXPECT_NEAR(ring.presentedProgress(), 0.9, 1e-9);
    settle();
    EXPECT_FALSE(clock.running());
}

using MetaLineTest = StartupViewsFixture;

TEST_F(MetaLineTest, ReadsAsOneElementAndAgesWithTheWallClock) {
    StartupItem i = item("acme");
    // First seen 23 hours before the fixture's now reads as "added today"; moving the wall clock 2
    // hours on makes it 25 hours, which reads as "1 day old" without rebuilding the line.
    i.firstSeenAt = testing::fixtureNow() - 23h;
    MetaLine line(kit, i);
    auto* a = QAccessible::queryAccessibleInterface(&line);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name),
              QStringLiteral("Idle, Hidden install, added today, by Acme"));
    EXPECT_EQ(a->childCount(), 0);
    sched.setWallNow(testing::fixtureNow() + 2h);
    // detailText leaves out the leading status word ("Idle") that the accessible name starts with.
    EXPECT_EQ(line.detailText(), QStringLiteral("Hidden install, 1 day old, by Acme"));
}

using ScreenPiecesTest = StartupViewsFixture;

TEST_F(ScreenPiecesTest, TheSpinnerTurnsOnlyWhileShownAndRepaintsOnlyPerStep) {
    ScreenStateView scanning(kit, ScreenStateView::State::scanning);
    Spinner* spinner = scanning.spinner();
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->turning());
    scanning.resize(400, scanning.heightForWidth(400));
    scanning.show();
    EXPECT_TRUE(spinner->turning());
    sched.advance(250ms);
    // 250 ms at twelve steps a second is three whole steps, so spoke 3 leads.
    EXPECT_EQ(spinner->leadingSpoke(), 3);
    // Twelve steps a second, so twelve paints, not one per display frame.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    QCoreApplication::processEvents(); // the first paint of the window
    spinner->installEventFilter(&counter);
    // 100 steps of 10 ms make one second, or twelve spinner steps; allowing 11 to 13 paints covers
    // where the steps fall against the ticks.
    for (int i = 0; i < 100; ++i) {
        sched.advance(10ms);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_GE(counter.paints, 11);
    EXPECT_LE(counter.paints, 13);
    // Hiding stops the turning, so after settle the animation clock comes to rest.
    scanning.hide();
    EXPECT_FALSE(spinner->turning());
    settle();
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(scanning.texts(),
              std::vector<QString>{QStringLiteral("Looking for apps running on your computer…")});
}

TEST_F(ScreenPiecesTest, StatesSayWhatTheScreenShows) {
    ScreenStateView empty(kit, ScreenStateView::State::empty);
    ScreenStateView noMatch(kit, ScreenStateView::State::noMatch);
    EXPECT_EQ(empty.texts(),
              (std::vector<QString>{QStringLiteral("Nothing to tidy"),
                                    QStringLiteral("Nothing unusual is running in the background. "
                                                   "Your computer is in good shape.")}));
    EXPECT_EQ(noMatch.texts(),
              (std::vector<QString>{
                  QStringLiteral("No matches"),
                  QStringLiteral("Try a shorter search, or clear it to see everything.")}));
    // Unlike the scanning state above, the empty state builds no spinner.
    EXPECT_EQ(empty.spinner(), nullptr);
    // Forty points above and below the empty state, thirty-two round the no-match one.
    EXPECT_GT(empty.heightForWidth(400), 80 + 26);
    EXPECT_GT(noMatch.heightForWidth(400), 64 + 18);
}

TEST_F(ScreenPiecesTest, SectionHeaderIsAHeadingNamedAsWritten) {
    SectionHeader first(kit, sectionTitle(StartupSection::leftovers), true);
    SectionHeader later(kit, sectionTitle(StartupSection::rest), false);
    auto* a = QAccessible::queryAccessibleInterface(&first);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Heading);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Leftover · safe to remove"));
    // A header marked as first is wider than a later one, and the later one carries no accessible
    // hint.
    EXPECT_GT(first.sizeHint().width(), later.sizeHint().width());
    EXPECT_TRUE(later.accessibleHint().isEmpty());
}

} // namespace
} // namespace velmo::startup
