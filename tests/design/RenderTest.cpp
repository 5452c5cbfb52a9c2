// Each view rendered offscreen in both looks, saved as PNGs under <build>/renders, with probe
// pixels checked against values worked out by hand (on a white or grey 0.1 backdrop).
#include "design/AppMark.h"
#include "design/GlassBackground.h"
#include "design/GlassPillButton.h"
#include "design/GlassToggle.h"
#include "design/HotkeyRow.h"
#include "design/IconTile.h"
#include "design/KbdPill.h"
#include "design/LetterpressText.h"
#include "design/SettingsCard.h"
#include "design/SettingsRows.h"
#include "platform/fake/FakeDesktop.h"
#include "tests/design/KitFixture.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmo::design {
namespace {

using testing::pixelNear;
using testing::renderWidget;

struct RenderTest : testing::KitFixture, ::testing::WithParamInterface<bool> {
    bool dark() const { return GetParam(); }
};

TEST(RampRenderTest, StopsAndPointsBetweenInEightBits) {
    // One column per hundredth of the ring value.
    QImage img(101, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    for (int x = 0; x <= 100; ++x) {
        p.fillRect(x, 0, 1, 10, VelmoTheme::pressureColor(x / 100.0).toQColor());
    }
    p.end();
    // The ramp is the same in both looks: one render.
    testing::saveRender(img, QStringLiteral("pressure-ramp"));
    EXPECT_TRUE(pixelNear(img, 0, 5, 126, 209, 205));  // aqua
    EXPECT_TRUE(pixelNear(img, 22, 5, 108, 168, 164)); // teal
    EXPECT_TRUE(pixelNear(img, 31, 5, 101, 186, 150)); // (0.396, 0.7275, 0.588)
    EXPECT_TRUE(pixelNear(img, 56, 5, 242, 196, 42));  // yellow
    EXPECT_TRUE(pixelNear(img, 95, 5, 214, 61, 45));   // (0.841, 0.241, 0.1765)
    EXPECT_TRUE(pixelNear(img, 100, 5, 199, 63, 50));  // redDeep
}

TEST_P(RenderTest, SurfaceGradientEnds) {
    useLook(dark());
    GlassBackground bg(kit, GlassBackground::Material::popover,
                       GlassBackground::BlendingMode::behindWindow, false);
    bg.resize(40, 100);
    const QImage img = renderWidget(bg, dark(), "surface-gradient");
    // Row 2 sits at 2.5/100 of the way down, row 97 at 97.5/100.
    if (dark()) {
        EXPECT_TRUE(pixelNear(img, 20, 2, 45, 45, 45));  // 0.18 - 0.05 * 0.025/0.55
        EXPECT_TRUE(pixelNear(img, 20, 97, 24, 24, 24)); // 0.13 - 0.04 * 0.425/0.45
    } else {
        EXPECT_TRUE(pixelNear(img, 20, 2, 255, 255, 255));
        // 0.984 + (0.926 - 0.984) * 0.425/0.45, and likewise for green and blue.
        EXPECT_TRUE(pixelNear(img, 20, 97, 237, 236, 235));
    }
}

TEST_P(RenderTest, ToggleOffAndOn) {
    useLook(dark());
    GlassToggle off(kit, false, GlassToggle::Metrics::settingsRow());
    GlassToggle on(kit, true, GlassToggle::Metrics::settingsRow());
    const QImage offImg = renderWidget(off, dark(), "toggle-off");
    const QImage onImg = renderWidget(on, dark(), "toggle-on");
    // The frame starts at (4, 4) inside the widget; row 9 of the frame is 9.5/18 down the
    // track's gradient.
    if (dark()) {
        // White 0.08 -> 0.05 over grey 0.1: 0.1 * (1 - 0.0642) + 0.0642.
        EXPECT_TRUE(pixelNear(offImg, 4 + 24, 4 + 9, 40, 40, 40));
    } else {
        EXPECT_TRUE(pixelNear(offImg, 4 + 24, 4 + 9, 222, 221, 218));
    }
    // On: the same mint track in both looks, the knob at 16...30.
    EXPECT_TRUE(pixelNear(onImg, 4 + 8, 4 + 9, 200, 229, 211));
    // Knob centre: 4.68 from the gradient's centre, 0.334 of its radius.
    EXPECT_TRUE(pixelNear(onImg, 4 + 23, 4 + 9, 250, 249, 248));
    EXPECT_TRUE(pixelNear(offImg, 4 + 9, 4 + 9, 250, 249, 248));
}

TEST_P(RenderTest, HairlineStartsAtFiftyEight) {
    useLook(dark());
    CardHairline line(kit);
    line.resize(200, 1);
    const QImage img = renderWidget(line, dark(), "hairline");
    ASSERT_EQ(line.height(), 1);
    if (dark()) {
        EXPECT_TRUE(pixelNear(img, 55, 0, 26, 26, 26));
        EXPECT_TRUE(pixelNear(img, 60, 0, 39, 39, 39)); // white 0.06 over grey 0.1
    } else {
        EXPECT_TRUE(pixelNear(img, 55, 0, 255, 255, 255));
        EXPECT_TRUE(pixelNear(img, 60, 0, 240, 240, 240)); // black 0.06 over white
    }
}

TEST_P(RenderTest, IconTileFill) {
    useLook(dark());
    IconTile positive(kit, "keyboard", IconTileKind::positive, 28);
    IconTile ink(kit, "gearshape", IconTileKind::ink, 28);
    IconTile warm(kit, "wrench.and.screwdriver", IconTileKind::warm, 28);
    const QImage pos = renderWidget(positive, dark(), "tile-positive");
    const QImage inkImg = renderWidget(ink, dark(), "tile-ink");
    const QImage warmImg = renderWidget(warm, dark(), "tile-warm");
    // (14, 3): 7.40 from the gradient centre (8.96, 8.4), 0.278 of the radius 26.6, so 0.556 of
    // the way from the first fill colour to the second. Translucent stops mix premultiplied.
    if (dark()) {
        EXPECT_TRUE(pixelNear(inkImg, 14, 3, 40, 40, 40)); // white 0.061 over grey 0.1
        // Mint (191, 224, 204) at 0.16 toward white 0.04: premultiplied (19.3, 21.5, 20.2) at
        // alpha 23.8 of 255, over grey 26.
        EXPECT_TRUE(pixelNear(pos, 14, 3, 43, 45, 44));
        // Warm (226, 160, 94) at 0.16 toward white 0.04: premultiplied (21.5, 17.1, 12.2) at
        // alpha 23.8, over grey 26.
        EXPECT_TRUE(pixelNear(warmImg, 14, 3, 45, 41, 36));
    } else {
        EXPECT_TRUE(pixelNear(pos, 14, 3, 244, 250, 246));
        // White toward (251, 236, 224).
        EXPECT_TRUE(pixelNear(warmImg, 14, 3, 253, 244, 238));
    }
    // The glyph shows in the glyph colour: tealDeep (red 61) on a fill whose red is above 240
    // in the light look, mintPale (red 191) on a fill near 40 in the dark one. The warm glyph is
    // (180, 112, 50) on a fill whose red leads its blue by at most 54 in the light look, and
    // (242, 190, 124) on a fill near 45 in the dark one.
    int glyphPixels = 0;
    int warmGlyphPixels = 0;
    for (int y = 8; y < 20; ++y) {
        for (int x = 8; x < 20; ++x) {
            const int red = pos.pixelColor(x, y).red();
            glyphPixels += dark() ? red > 120 : red < 150;
            const QColor w = warmImg.pixelColor(x, y);
            warmGlyphPixels += dark() ? w.red() > 120 : w.red() - w.blue() > 90;
        }
    }
    EXPECT_GT(glyphPixels, 10);
    EXPECT_GT(warmGlyphPixels, 10);
}

TEST_P(RenderTest, CardFillAndShadow) {
    useLook(dark());
    SettingsCard card(kit);
    card.setFrameGeometry(QRect(0, 0, 200, 100));
    const QImage img = renderWidget(card, dark(), "card");
    const QPoint o(card.bleed().left(), card.bleed().top());
    if (dark()) {
        EXPECT_TRUE(pixelNear(img, o.x() + 100, o.y() + 50, 33, 33, 33));
    } else {
        EXPECT_TRUE(pixelNear(img, o.x() + 100, o.y() + 50, 251, 250, 246));
        // Below the card its shadow darkens the backdrop.
        EXPECT_LT(img.pixelColor(o.x() + 100, o.y() + 103).red(), 250);
    }
}

// A tall card's shadow, drawn from a short mask with its middle row stretched, is the blur of its
// whole shape, at either pixel ratio; and however its height changes, one mask per shadow is
// blurred.
TEST(CardShadowTest, ATallCardsShadowIsTheBlurOfItsWholeShape) {
    const QRectF frame(12, 8, 300, 700);
    const auto draw = [&](double dpr, const std::function<void(QPainter&)>& paint) {
        QImage img(static_cast<int>(324 * dpr), static_cast<int>(740 * dpr),
                   QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter p(&img);
        paint(p);
        return img;
    };
    for (const double dpr : {1.0, 2.0}) {
        for (const Shadow& shadow :
             {Shadow{Color::black(1), 10, {0, 4}}, Shadow{Color::black(1), 2, {0, 1}}}) {
            SCOPED_TRACE(::testing::PrintToString(dpr) + " " +
                         ::testing::PrintToString(shadow.radius));
            BlurCache direct;
            BlurCache stretched;
            const QImage whole = draw(dpr, [&](QPainter& p) {
                drawShadow(p, direct, continuousRoundedRect(frame, 12), shadow);
            });
            const QImage drawn =
                draw(dpr, [&](QPainter& p) { drawCardShadow(p, stretched, frame, 12, shadow); });
            int worst = 0;
            for (int y = 0; y < whole.height(); ++y) {
                for (int x = 0; x < whole.width(); ++x) {
                    worst = std::max(
                        worst, std::abs(qAlpha(whole.pixel(x, y)) - qAlpha(drawn.pixel(x, y))));
                }
            }
            EXPECT_LE(worst, 1);
        }
    }
    BlurCache cache;
    for (int height = 200; height < 3000; height += 37) {
        draw(1, [&](QPainter& p) {
            drawCardShadow(p, cache, QRectF(12, 8, 300, height), 12,
                           {Color::black(0.05), 10, {0, 4}});
        });
    }
    EXPECT_EQ(cache.size(), 1u);
}

TEST_P(RenderTest, KeyCap) {
    useLook(dark());
    QImage img(22, 22, QImage::Format_ARGB32_Premultiplied);
    img.fill(testing::backdrop(dark()));
    QPainter p(&img);
    KbdPill::paint(p, kit, QRectF(0, 0, 22, 22), QStringLiteral("C"), dark());
    p.end();
    testing::saveRender(img, QStringLiteral("keycap-") + (dark() ? "dark" : "light"));
    if (!dark()) {
        // Row 2 is 2.5/22 down the cap's gradient.
        EXPECT_TRUE(pixelNear(img, 4, 2, 253, 252, 250));
    } else {
        // White 0.1 -> 0.04 at 0.114: 0.0932 over grey 0.1.
        EXPECT_TRUE(pixelNear(img, 4, 2, 47, 47, 47));
    }
}

// The whole kit on one surface, for a person to look at.
TEST_P(RenderTest, Gallery) {
    useLook(dark());
    platform::FakeDesktop desktop;
    QApplication::setWindowIcon(IconBook::appIcon());
    GlassBackground root(kit, GlassBackground::Material::popover,
                         GlassBackground::BlendingMode::withinWindow, false);
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(16, 16, 16, 16);

    auto* header = new QHBoxLayout;
    header->addWidget(new AppMark(kit, 48));
    header->addWidget(
        new LetterpressText(kit, QStringLiteral("Velmo"), {"Fraunces9pt-Regular", 22}));
    header->addStretch();
    header->addWidget(new GlassPillButton(kit, QStringLiteral("Reinstall"), [] {}));
    header->addWidget(new QuitButton(kit, QStringLiteral("Quit Velmo"), [] {}));
    column->addLayout(header);

    auto* tiles = new QHBoxLayout;
    for (auto kind : {IconTileKind::positive, IconTileKind::warm, IconTileKind::ink}) {
        for (auto name : {"power", "bell", "moon.stars", "display"}) {
            tiles->addWidget(new IconTile(kit, name, kind, 28));
        }
    }
    tiles->addStretch();
    column->addLayout(tiles);

    auto* card = new SettingsCard(kit);
    card->addRowWithHairline(new ToggleRow(kit, "power", IconTileKind::positive,
                                           QStringLiteral("Launch at login"),
                                           QStringLiteral("Open Velmo when you sign in."), true));
    card->addRowWithHairline(new ToggleRow(kit, "wand.and.stars", IconTileKind::positive,
                                           QStringLiteral("Auto‑polish"), std::nullopt, false));
    card->addRowWithHairline(
        new HotkeyRow(kit, "keyboard", IconTileKind::positive, QStringLiteral("Global hotkey"),
                      QStringLiteral("Summon Velmo from any app."), QStringLiteral("opt+shift+C")));
    auto* recording = new HotkeyRow(kit, "keyboard", IconTileKind::ink, QStringLiteral("Recording"),
                                    std::nullopt, QStringLiteral("cmd+Space"));
    card->addRowWithHairline(recording);
    card->addRowWithHairline(new ActionRow(kit, "doc.text.magnifyingglass", IconTileKind::positive,
                                           QStringLiteral("Diagnostics log"),
                                           QStringLiteral("For support requests."), [] {}));
    card->addRowWithHairline(new PrimaryActionRow(
        kit, "wrench.and.screwdriver", IconTileKind::warm, QStringLiteral("Background helper"),
        QStringLiteral("Running. Press Reinstall if Velmo is having trouble removing or pausing "
                       "system items. This description is long on purpose so that it wraps to "
                       "more lines than a row will show, and the last of them is cut short."),
        QStringLiteral("Reinstall"), [] {}));
    card->addRowWithHairline(new StatusRow(kit, "checkmark.seal", IconTileKind::positive,
                                           QStringLiteral("Helper running"),
                                           QStringLiteral("Version 1.2.3")));
    card->addRowWithHairline(new ExternalLinkRow(
        kit, desktop, "bubble.left", IconTileKind::positive, QStringLiteral("Give feedback"),
        QStringLiteral("Quirks, ideas, wishes, all welcome."), "https://velmo.invalid/feedback"));
    column->addWidget(card);
    column->addStretch();

    root.resize(480, root.sizeHint().height() + 40);
    root.layout()->activate();
    recording->startRecording();
    sched.advance(std::chrono::milliseconds(400));
    const QImage img = renderWidget(root, dark(), "kit");
    recording->stopRecording();
    EXPECT_FALSE(img.isNull());
}

INSTANTIATE_TEST_SUITE_P(Looks, RenderTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

} // namespace
} // namespace velmo::design
