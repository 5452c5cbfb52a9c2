// The popover's style kit: buttons (press, hover, keys, focus), the dotted ring's geometry and
// timing, the carved frame's place in accessibility, and quiet clocks at rest.
#include "popover/views/AppNameChip.h"
#include "popover/views/CarvedGlassFrame.h"
#include "popover/views/CogButton.h"
#include "popover/views/DottedReassuranceRing.h"
#include "popover/views/InlineButtons.h"
#include "popover/views/LetterpressWordmark.h"
#include "tests/design/KitFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTextDocument>
#include <chrono>

namespace velmo::popover {
namespace {

using namespace std::chrono_literals;
using design::Color;

// Inherits from KitFixture the kit, the clock, the virtual scheduler `sched`, `settle()` and
// `useLook()` that every test below relies on, and adds an off-screen renderer.
struct PopoverKit : design::testing::KitFixture {
    // Renders the widget alone onto a transparent image.
    static QImage grab(QWidget& w) {
        // The image starts fully transparent, so any nonzero alpha read back with `qAlpha` comes
        // from the widget's own painting.
        QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // Passing only `DrawChildren` leaves out `DrawWindowBackground`, so the palette background
        // is not painted and only the widget's drawing code lays ink.
        w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    }
};

TEST_F(PopoverKit, DotsSitOnTheClockFaceFromTheTop) {
    struct Case {
        int index;
        QPointF at;
    };
    // Dots are placed clockwise from twelve o'clock, and negative y is up in Qt coordinates. With
    // 12 dots, dot 1 sits 30° round, at (15·sin 30°, −15·cos 30°) = (7.5, −12.990381).
    for (const Case& c : {Case{0, {0, -15}}, Case{3, {15, 0}}, Case{6, {0, 15}}, Case{9, {-15, 0}},
                          Case{1, {7.5, -12.990381}}}) {
        const QPointF p = ReassuranceDots::dotOffset(c.index, 12, 15);
        EXPECT_NEAR(p.x(), c.at.x(), 1e-6) << "dot " << c.index;
        EXPECT_NEAR(p.y(), c.at.y(), 1e-6) << "dot " << c.index;
    }
}

// With `perDotDelay` 0.024 s, dot i starts 24·i ms after showing. Hiding instead fades every dot
// at once, with no stagger.
TEST_F(PopoverKit, DotsPopInOneAfterAnotherAndLeaveTogether) {
    ReassuranceDots dots(clock, {.count = 12, .radius = 15, .dotSize = 2.2, .perDotDelay = 0.024});
    dots.setShowing(true);
    EXPECT_EQ(dots.waitingCount(), 11u); // dot 0 starts at once
    sched.advance(130ms);                // dots 0 to 5 have started, 6 starts at 144 ms
    // By 130 ms, dot 0 has run 130 ms and dot 5 only 10 ms (it started at 120 ms), so dot 0 is
    // further along.
    EXPECT_GT(dots.dotOpacity(0), dots.dotOpacity(5));
    EXPECT_GT(dots.dotOpacity(5), 0);
    EXPECT_EQ(dots.dotOpacity(6), 0);
    EXPECT_EQ(dots.dotScale(11), ReassuranceDots::kHiddenScale);
    settle();
    for (int i = 0; i < 12; ++i) {
        // Once settled, each dot rests at opacity 0.88 and scale 1.
        EXPECT_NEAR(dots.dotOpacity(i), 0.88, 1e-3) << "dot " << i;
        EXPECT_NEAR(dots.dotScale(i), 1, 1e-3) << "dot " << i;
    }
    EXPECT_NEAR(dots.ringScale(), 1, 1e-3);

    dots.setShowing(false);
    EXPECT_EQ(dots.waitingCount(), 0u);
    sched.advance(80ms);
    for (int i = 1; i < 12; ++i) {
        EXPECT_DOUBLE_EQ(dots.dotOpacity(i), dots.dotOpacity(0)) << "dot " << i;
    }
    EXPECT_GT(dots.dotOpacity(0), 0);
    // 80 ms + 90 ms = 170 ms, which passes the 160 ms fade, so the last dot is gone and back at
    // its hidden scale.
    sched.advance(90ms); // past the 0.16-second fade
    EXPECT_EQ(dots.dotOpacity(11), 0);
    EXPECT_EQ(dots.dotScale(11), ReassuranceDots::kHiddenScale);
}

// At 50 ms only dots 0, 1 and 2 have started (at 0, 24 and 48 ms). Hiding must cancel the other
// nine rather than let them pop in afterwards.
TEST_F(PopoverKit, DotsHiddenMidwayNeverPopInLater) {
    ReassuranceDots dots(clock, {.count = 12, .radius = 15, .dotSize = 2.2, .perDotDelay = 0.024});
    dots.setShowing(true);
    sched.advance(50ms);
    dots.setShowing(false);
    settle();
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(dots.dotOpacity(i), 0) << "dot " << i;
    }
    // The shared clock stops once nothing animates, so no frames run at rest.
    EXPECT_FALSE(clock.running());
}

// A count of zero still yields a size hint to render into. Every pixel must stay fully
// transparent.
TEST_F(PopoverKit, ARingOfNoDotsDrawsNothing) {
    DottedReassuranceRing ring(kit,
                               {.count = 0, .radius = 15, .dotSize = 2.2, .perDotDelay = 0.024});
    ring.setColor(design::VelmoTheme::aqua);
    ring.resize(ring.sizeHint());
    ring.setShowing(true);
    settle();
    const QImage img = grab(ring);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // `ASSERT` stops at the first inked pixel instead of reporting the whole image.
            ASSERT_EQ(qAlpha(img.pixel(x, y)), 0) << x << "," << y;
        }
    }
}

TEST_F(PopoverKit, ButtonsActOnClickAndKeysAndTakeFocus) {
    int quiet = 0;
    int prominent = 0;
    int cog = 0;
    InlineQuietButton cancel(kit, QStringLiteral("Cancel"), [&] { ++quiet; });
    InlineProminentButton quit(kit, QStringLiteral("Quit"), [&] { ++prominent; });
    CogButton settings(kit, [&] { ++cog; });
    // All three button kinds are driven through the common `PopoverButton` base. One click, one
    // Space and one Return each give the count of 3 checked below.
    for (PopoverButton* b : std::initializer_list<PopoverButton*>{&cancel, &quit, &settings}) {
        EXPECT_EQ(b->focusPolicy(), Qt::StrongFocus);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QTest::keyClick(b, Qt::Key_Space);
        QTest::keyClick(b, Qt::Key_Return);
    }
    EXPECT_EQ(quiet, 3);
    EXPECT_EQ(prominent, 3);
    EXPECT_EQ(cog, 3);
    EXPECT_EQ(cancel.accessibleName(), "Cancel");
    // The cog has no title, so its accessible name and hint are set by the class itself.
    EXPECT_EQ(settings.accessibleName(), "Settings");
    EXPECT_EQ(settings.accessibleHint(), "Open Velmo settings.");
}

TEST_F(PopoverKit, FocusDrawsNoRing) {
    InlineProminentButton quit(kit, QStringLiteral("Quit"), [] {});
    CogButton settings(kit, [] {});
    for (QWidget* w : std::initializer_list<QWidget*>{&quit, &settings}) {
        w->show();
        // The window must be exposed before it can take focus. `processEvents` then delivers the
        // focus change and any repaint before the second grab.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        const QImage before = grab(*w);
        w->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus());
        // The focused render must match the unfocused one pixel for pixel.
        EXPECT_EQ(grab(*w), before);
        w->hide();
    }
}

TEST_F(PopoverKit, PressShrinksWithTheStylesOwnCurve) {
    InlineQuietButton cancel(kit, QStringLiteral("Cancel"), [] {});
    CogButton settings(kit, [] {});
    QTest::mousePress(&cancel, Qt::LeftButton, {}, cancel.rect().center());
    QTest::mousePress(&settings, Qt::LeftButton, {}, settings.rect().center());
    // Ease-out over 0.1 s: 30 ms in, well on the way; the cog's spring still short of its target.
    sched.advance(30ms);
    const double early = cancel.pressMotion().scale();
    EXPECT_LT(early, 1.0);
    EXPECT_GT(early, 0.97);
    // 30 ms + 80 ms = 110 ms, which is past the 0.1 s ease-out, so the quiet button sits exactly
    // at its pressed scale of 0.97.
    sched.advance(80ms);
    EXPECT_DOUBLE_EQ(cancel.pressMotion().scale(), 0.97);
    settle();
    // The cog's spring reaches 0.94 only approximately, hence the tolerance instead of exact
    // equality.
    EXPECT_NEAR(settings.pressMotion().scale(), 0.94, 1e-3);
    QTest::mouseRelease(&cancel, Qt::LeftButton, {}, cancel.rect().center());
    QTest::mouseRelease(&settings, Qt::LeftButton, {}, settings.rect().center());
    settle();
    EXPECT_DOUBLE_EQ(cancel.pressMotion().scale(), 1.0);
    EXPECT_NEAR(settings.pressMotion().scale(), 1.0, 1e-3);
    // Both motions are back at rest, so the clock has stopped.
    EXPECT_FALSE(clock.running());
}

TEST_F(PopoverKit, PressStylesOfTheChipAndTheRing) {
    // The chip shrinks more (0.92) and does not drop. The pillow barely shrinks (0.985) but sinks
    // by 1.
    EXPECT_EQ(ChipPressStyle().pressedScale, 0.92);
    EXPECT_EQ(ChipPressStyle().pressedDrop, 0);
    EXPECT_EQ(PillowPressStyle().pressedScale, 0.985);
    EXPECT_EQ(PillowPressStyle().pressedDrop, 1);
    PressMotion pillow(clock, PillowPressStyle());
    pillow.setPressed(true);
    settle();
    // The centre stays where it was and sinks by a point; a corner moves in by 1.5 %.
    const QTransform t = pillow.transform({48, 48});
    EXPECT_NEAR(t.map(QPointF(48, 48)).y(), 49, 1e-3);
    EXPECT_NEAR(t.map(QPointF(0, 0)).x(), 0.72, 1e-3);
}

TEST_F(PopoverKit, CogTurnsAndTintsUnderThePointer) {
    CogButton settings(kit, [] {});
    settings.setHovered(true);
    // 100 ms into the hover the turn is partway toward its target of 48. `settle()` then brings it
    // to 48 within 0.05.
    sched.advance(100ms);
    EXPECT_GT(settings.turn(), 0);
    EXPECT_LT(settings.turn(), 48);
    settle();
    EXPECT_NEAR(settings.turn(), 48, 0.05);
    settings.setHovered(false);
    settle();
    EXPECT_NEAR(settings.turn(), 0, 0.05);
    EXPECT_FALSE(clock.running());
}

TEST_F(PopoverKit, ProminentTitleStaysWhiteWhileTheCapsuleFollowsTheLook) {
    InlineProminentButton quit(kit, QStringLiteral("Quit"), [] {});
    EXPECT_EQ(quit.titleColor(), Color::white());
    // The argument 0 gives alpha 0.85 and 1 gives full alpha, with the same colour. The dark look
    // swaps the capsule's RGB but leaves the title white.
    EXPECT_EQ(quit.fillColor(0), Color::srgb(0.227, 0.184, 0.141, 0.85));
    EXPECT_EQ(quit.fillColor(1), Color::srgb(0.227, 0.184, 0.141, 1));
    useLook(true);
    EXPECT_EQ(quit.titleColor(), Color::white());
    EXPECT_EQ(quit.fillColor(0), Color::srgb(0.91, 0.875, 0.816, 0.85));
}

TEST_F(PopoverKit, ChipNamesItsAppInPlainText) {
    int taps = 0;
    // The name holds markup and an ampersand, to show that it is escaped rather than interpreted.
    AppNameChip chip(kit, {QStringLiteral("<b>x</b> & co"), QStringLiteral("x.desktop")},
                     [&] { ++taps; });
    // Rich text whose reading is the name's own characters.
    EXPECT_TRUE(Qt::mightBeRichText(chip.toolTip()));
    QTextDocument doc;
    doc.setHtml(chip.toolTip());
    // The tooltip is rich text, yet its plain reading keeps `<b>` and `&` literally, so the name
    // was escaped into it. The accessible name and hint carry the raw characters.
    EXPECT_EQ(doc.toPlainText(), "Click to quit <b>x</b> & co");
    EXPECT_EQ(chip.accessibleName(), "Quit <b>x</b> & co");
    EXPECT_EQ(chip.accessibleHint(), "Closes <b>x</b> & co right away. It can still launch later.");
    QTest::mouseClick(&chip, Qt::LeftButton, {}, chip.rect().center());
    EXPECT_EQ(taps, 1);
}

TEST_F(PopoverKit, ChipGrowsOnHoverWithoutChangingItsLayoutSize) {
    AppNameChip chip(kit, {QStringLiteral("Slack"), {}}, [] {});
    const QSize frame = chip.frameSize();
    const QSize widget = chip.size();
    chip.setHovered(true);
    settle();
    // Hover scales the label to 1.06 and tints at alpha 0.16. Neither the frame size nor the
    // widget size changes, so the layout does not move.
    EXPECT_NEAR(chip.labelScale(), 1.06, 1e-3);
    EXPECT_DOUBLE_EQ(chip.tintColor(chip.hoverProgress()).a, 0.16);
    EXPECT_EQ(chip.frameSize(), frame);
    EXPECT_EQ(chip.size(), widget);
    // The bleed holds the tint (5 points to each side) at the hover scale.
    const double tintWidth = (frame.width() + 10) * 1.06;
    EXPECT_GE(chip.width(), tintWidth);

    QTest::mousePress(&chip, Qt::LeftButton, {}, chip.rect().center());
    settle();
    // Press and hover scales multiply: 1.06 × 0.92 = 0.9752.
    EXPECT_NEAR(chip.labelScale(), 1.06 * 0.92, 1e-3);
    QTest::mouseRelease(&chip, Qt::LeftButton, {}, chip.rect().center());
}

TEST_F(PopoverKit, ChipHoverFollowsItsFrameNotItsBleed) {
    AppNameChip chip(kit, {QStringLiteral("Mail"), {}}, [] {});
    chip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chip));
    const QRect frame = chip.frameRect().toRect();
    // x = 1 lies in the bleed left of the frame, which must not count as hover.
    QTest::mouseMove(&chip, QPoint(1, chip.height() / 2)); // in the bleed, left of the text
    EXPECT_FALSE(chip.hovered());
    QTest::mouseMove(&chip, frame.center());
    EXPECT_TRUE(chip.hovered());
    // A press in the bleed is no press of the chip.
    int taps = 0;
    // A second chip receives a click in its bleed, and the callback must not fire.
    AppNameChip other(kit, {QStringLiteral("Mail"), {}}, [&] { ++taps; });
    QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(1, other.height() / 2));
    EXPECT_EQ(taps, 0);
}

TEST_F(PopoverKit, FrameTakesNoClicksAndAccessibilitySkipsIt) {
    design::KitWidget parent(kit);
    auto* frame = new CarvedGlassFrame(kit, 14, 4, &parent);
    // Both children are owned by `parent` and are deleted with it.
    auto* cog = new CogButton(
        kit, [] {}, &parent);
    (void)cog;
    EXPECT_TRUE(frame->testAttribute(Qt::WA_TransparentForMouseEvents));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&parent);
    ASSERT_NE(iface, nullptr);
    // The frame must be absent from the accessibility tree, leaving the cog as the parent's only
    // child.
    ASSERT_EQ(iface->childCount(), 1);
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name), "Settings");
    // The child's index must round-trip through `indexOfChild`.
    EXPECT_EQ(iface->indexOfChild(iface->child(0)), 0);
}

TEST_F(PopoverKit, WordmarkColoursFollowTheLook) {
    LetterpressWordmark mark(kit);
    EXPECT_EQ(mark.text(), "Velmo");
    EXPECT_EQ(mark.textColor(), Color::srgb(0.11, 0.1, 0.08, 0.86));
    // In the light look the highlight sits 0.6 below the text and the shade 0.3 above it.
    EXPECT_EQ(mark.highlight().offset, QPointF(0, 0.6));
    EXPECT_EQ(mark.shade().offset, QPointF(0, -0.3));
    useLook(true);
    EXPECT_EQ(mark.textColor(), Color::grey(0.93, 0.78));
    EXPECT_EQ(mark.highlightColor(), Color::white(0.13));
    EXPECT_EQ(mark.shadowColor(), Color::black(0.52));
    // Its own face: the upright serif at 14.5, not the settings kit's text.
    EXPECT_EQ(mark.font().family(), kit.fonts.face("Fraunces9pt-Regular")->family);
    EXPECT_FALSE(mark.font().italic());
}

} // namespace
} // namespace velmo::popover
