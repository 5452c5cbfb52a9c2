// The kit's pieces rendered offscreen in both looks (PNGs under <build>/renders, named
// popover-kit-*), with probes worked out by hand on the white or grey 0.1 backdrop.
#include "design/GlassBackground.h"
#include "popover/views/AppNameChip.h"
#include "popover/views/CarvedGlassFrame.h"
#include "popover/views/CogButton.h"
#include "popover/views/CulpritSentence.h"
#include "popover/views/DottedReassuranceRing.h"
#include "popover/views/InlineButtons.h"
#include "popover/views/LetterpressWordmark.h"
#include "popover/views/PolishRing.h"
#include "tests/design/KitFixture.h"

#include <QTest>

namespace velmo::popover {
namespace {

using design::testing::pixelNear;
using monitor::RingState;

struct PopoverKitRender : design::testing::KitFixture {
    // Lets every motion settle in each look before it is rendered.
    Looks render(QWidget& w, const QString& name) {
        useLook(false);
        settle();
        Looks looks;
        looks.light = design::testing::renderWidget(w, false, name);
        useLook(true);
        settle();
        looks.dark = design::testing::renderWidget(w, true, name);
        return looks;
    }
};

TEST_F(PopoverKitRender, InlineButtonsAtRestAndHovered) {
    InlineProminentButton quit(kit, QStringLiteral("Quit"), [] {});
    InlineQuietButton cancel(kit, QStringLiteral("Cancel"), [] {});
    const int y = quit.height() / 2;
    const Looks rest = render(quit, "popover-kit-quit");
    // (0.227, 0.184, 0.141) at 0.85 over white; (0.91, 0.875, 0.816) at 0.85 over grey 0.1.
    EXPECT_TRUE(pixelNear(rest.light, 6, y, 87, 78, 69));
    EXPECT_TRUE(pixelNear(rest.dark, 6, y, 201, 194, 181));
    quit.setHovered(true);
    cancel.setHovered(true);
    const Looks hovered = render(quit, "popover-kit-quit-hovered");
    EXPECT_TRUE(pixelNear(hovered.light, 6, y, 58, 47, 36));
    EXPECT_TRUE(pixelNear(hovered.dark, 6, y, 232, 223, 208));
    const Looks quiet = render(cancel, "popover-kit-cancel-hovered");
    EXPECT_TRUE(pixelNear(quiet.light, 6, y, 255, 255, 255)); // white 0.45 over white
    EXPECT_TRUE(pixelNear(quiet.dark, 6, y, 49, 49, 49));     // white 0.1 over grey 0.1
}

TEST_F(PopoverKitRender, CogTileUnderThePointer) {
    CogButton cog(kit, [] {});
    render(cog, "popover-kit-cog");
    cog.setHovered(true);
    const Looks hovered = render(cog, "popover-kit-cog-hovered");
    // Black 0.05 over the backdrop, clear of the turned symbol.
    for (const QPoint at : {QPoint(14, 2), QPoint(2, 14)}) {
        EXPECT_TRUE(pixelNear(hovered.light, at.x(), at.y(), 242, 242, 242));
        EXPECT_TRUE(pixelNear(hovered.dark, at.x(), at.y(), 25, 25, 25));
    }
}

TEST_F(PopoverKitRender, SettledDotCentre) {
    DottedReassuranceRing ring(kit,
                               {.count = 12, .radius = 15, .dotSize = 2.2, .perDotDelay = 0.024});
    ring.resize(ring.sizeHint());
    ASSERT_EQ(ring.width() % 2, 1);
    ring.setShowing(true);
    ring.setColor(design::VelmoTheme::tealDeep);
    useLook(false);
    settle();
    const QImage light = design::testing::renderWidget(ring, false, "popover-kit-dots");
    ring.setColor(design::VelmoTheme::aqua);
    useLook(true);
    const QImage dark = design::testing::renderWidget(ring, true, "popover-kit-dots");
    // Dot 0's centre is the middle of pixel (c, c - 15): the dot covers it whole, at 0.88.
    const int c = ring.width() / 2;
    EXPECT_TRUE(pixelNear(light, c, c - 15, 85, 135, 131)); // teal deep at 0.88 over white
    EXPECT_TRUE(pixelNear(dark, c, c - 15, 114, 187, 183)); // aqua at 0.88 over grey 0.1
    EXPECT_TRUE(pixelNear(dark, c + 15, c, 114, 187, 183)); // dot 3
    EXPECT_TRUE(pixelNear(dark, c, c, 26, 26, 26));         // nothing in the middle
}

TEST_F(PopoverKitRender, ChipTintWhenHovered) {
    AppNameChip chip(kit, {QStringLiteral("Slack"), {}}, [] {});
    render(chip, "popover-kit-chip");
    chip.setHovered(true);
    const Looks hovered = render(chip, "popover-kit-chip-hovered");
    // One point above the text's frame, inside the tint: the chip colour at 0.16.
    const int x = chip.width() / 2;
    const int y = chip.bleed().top() - 1;
    EXPECT_TRUE(pixelNear(hovered.light, x, y, 223, 221, 220));
    EXPECT_TRUE(pixelNear(hovered.dark, x, y, 59, 58, 55));
}

TEST_F(PopoverKitRender, SentencesTintOnlyTheHoveredChip) {
    CulpritSentence wide(kit, [](const CulpritName&) {});
    wide.setNames(
        {{{QStringLiteral("Safari"), {}}, {QStringLiteral("Mail"), {}}}, QStringLiteral("are")});
    const QMargins b = wide.bleed();
    wide.resize(210 + b.left() + b.right(), wide.heightForWidth(210 + b.left() + b.right()));
    wide.show();
    render(wide, "popover-kit-sentence");

    CulpritSentence narrow(kit, [](const CulpritName&) {});
    narrow.setNames({{{QStringLiteral("Visual Studio Code"), {}}, {QStringLiteral("Mail"), {}}},
                     QStringLiteral("are")});
    narrow.resize(170 + b.left() + b.right(), narrow.heightForWidth(170 + b.left() + b.right()));
    narrow.show();
    AppNameChip& hovered = *narrow.chips()[0];
    AppNameChip& resting = *narrow.chips()[1];
    hovered.setHovered(true);
    const Looks looks = render(narrow, "popover-kit-sentence-narrow");
    // One point above each chip's text: inside the hovered one's tint, the chip colour at 0.16
    // as on a chip of its own; the resting one has none, so the backdrop shows.
    const auto aboveText = [&narrow](const AppNameChip& chip) {
        return chip.mapTo(&narrow, QPoint(chip.width() / 2, chip.bleed().top() - 1));
    };
    const QPoint tinted = aboveText(hovered);
    EXPECT_TRUE(pixelNear(looks.light, tinted.x(), tinted.y(), 223, 221, 220));
    EXPECT_TRUE(pixelNear(looks.dark, tinted.x(), tinted.y(), 59, 58, 55));
    const QPoint clear = aboveText(resting);
    EXPECT_TRUE(pixelNear(looks.light, clear.x(), clear.y(), 255, 255, 255));
    EXPECT_TRUE(pixelNear(looks.dark, clear.x(), clear.y(), 26, 26, 26));
}

TEST_F(PopoverKitRender, WordmarkAndFrameOnGlass) {
    design::GlassBackground glass(kit, design::GlassBackground::Material::popover,
                                  design::GlassBackground::BlendingMode::behindWindow, false);
    glass.resize(270, 240);
    auto* mark = new LetterpressWordmark(kit, &glass);
    mark->setFrameGeometry(QRect(QPoint(16, 14), mark->frameSize()));
    auto* cog = new CogButton(
        kit, [] {}, &glass);
    cog->move(270 - 16 - CogButton::kSide, 14);
    auto* frame = new CarvedGlassFrame(kit, 14, 4, &glass);
    frame->setGeometry(glass.rect());
    frame->setStateColor(design::VelmoTheme::pressureColor(0.62));
    render(glass, "popover-kit-frame");
    render(*mark, "popover-kit-wordmark");

    // The pane's sheen alone, over the backdrop: 6.5 points into the pane, 0.051 of the way
    // down the sheen, the corner lights clear there. White 0.04 * 0.949 over grey 0.1.
    CarvedGlassFrame bare(kit, 14, 4);
    bare.resize(270, 240);
    const Looks looks = render(bare, "popover-kit-frame-bare");
    EXPECT_TRUE(pixelNear(looks.dark, 135, 10, 35, 35, 35));
    EXPECT_TRUE(pixelNear(looks.light, 135, 10, 255, 255, 255));
}

TEST_F(PopoverKitRender, RingFaceBelowTheLabel) {
    PolishRing ring(kit, [] {});
    // (48.5, 80.5) of the face, 56.5 from the gradient's centre: 0.80 of its way, past the
    // middle stop by 0.558. The sheen there fades from clear to black, which adds nothing.
    const int x = 42 + 48;
    const int y = 42 + 80;
    ring.setProgress(0);
    const Looks calm = render(ring, "popover-kit-ring-muted");
    EXPECT_TRUE(pixelNear(calm.light, x, y, 240, 241, 241));
    EXPECT_TRUE(pixelNear(calm.dark, x, y, 44, 57, 57));
    ring.setProgress(0.62);
    ring.setRingState(RingState::warming);
    ring.setFullPolishAvailable(true);
    const Looks ready = render(ring, "popover-kit-ring-ready");
    EXPECT_TRUE(pixelNear(ready.light, x, y, 243, 241, 237));
    EXPECT_TRUE(pixelNear(ready.dark, x, y, 63, 52, 30));
}

TEST_F(PopoverKitRender, RingSheetRestingFaceAtItsValue) {
    design::KitWidget sheet(kit);
    const int side = PolishRing(kit, [] {}).width();
    sheet.resize(4 * side, side);
    struct Setup {
        double progress;
        RingState state;
        bool fullPolish;
        bool hovered;
        bool pressed;
        double celebration;
    };
    const Setup setups[] = {{0.3, RingState::healthy, false, false, false, 1},
                            {0.2, RingState::healthy, false, true, false, 1},
                            {0.62, RingState::warming, true, true, false, 1},
                            {0.92, RingState::critical, true, false, true, 1.08}};
    int i = 0;
    for (const Setup& s : setups) {
        auto* ring = new PolishRing(
            kit, [] {}, &sheet);
        ring->move(i++ * side, 0);
        ring->setProgress(s.progress);
        ring->setRingState(s.state);
        ring->setFullPolishAvailable(s.fullPolish);
        ring->setHovered(s.hovered);
        ring->setCelebrationScale(s.celebration);
        if (s.pressed) {
            QTest::mousePress(ring, Qt::LeftButton, {}, ring->rect().center());
        }
    }
    const Looks looks = render(sheet, "popover-kit-rings");
    // The first ring, neither hovered, pressed nor celebrating, at the face point of
    // RingFaceBelowTheLabel: 0.558 of the way from the middle stop to the last, mixed toward
    // 0.3's colour (teal 0.44 of the way to green: 0.399, 0.719, 0.594) by 0.04 in the light
    // look, 0.12 and 0.2 in the dark one.
    EXPECT_TRUE(pixelNear(looks.light, 42 + 48, 42 + 80, 240, 241, 240));
    EXPECT_TRUE(pixelNear(looks.dark, 42 + 48, 42 + 80, 40, 53, 48));
}

} // namespace
} // namespace velmo::popover
