// The row pieces, the card, the callout, the banners and the ring rendered offscreen in both
// looks (saved under <build>/renders), with probe pixels worked out by hand on the white or grey
// 0.1 backdrop.
#include "startup/views/BulkBanner.h"
#include "startup/views/CountdownRing.h"
#include "startup/views/RowButtons.h"
#include "startup/views/SearchField.h"
#include "startup/views/StartupAppsCard.h"
#include "startup/views/StartupListing.h"
#include "startup/views/StartupScreenPieces.h"
#include "tests/startup/views/StartupViewsFixture.h"

#include <QImage>
#include <cmath>

namespace velmo::startup {
namespace {

using design::testing::pixelNear;
using testing::StartupViewsFixture;

struct StartupRenderTest : StartupViewsFixture {
    // Lays a view out at `width` (its own height) and shows it, so its children are placed.
    template <class W> void place(W& w, int width) {
        w.resize(width, w.heightForWidth(width));
        w.show();
        settle();
    }
};

int channel(double v) {
    return static_cast<int>(std::lround(v * 255));
}

TEST_F(StartupRenderTest, Tags) {
    QWidget strip;
    strip.resize(220, 24);
    auto* leftoverTag = new LeftoverBadge(kit, &strip);
    auto* newTag = new NewBadge(kit, &strip);
    auto* disabledTag = new DisabledTag(kit, &strip);
    int x = 4;
    for (QWidget* t : std::initializer_list<QWidget*>{leftoverTag, newTag, disabledTag}) {
        t->move(x, 4);
        x += t->width() + 8;
    }
    strip.show();
    const Looks looks = renderInBothLooks(strip, "startup-tags");
    // Three points in from each capsule's leading end, half-way down: the fill alone.
    const auto probe = [](const QWidget* t) { return t->pos() + QPoint(3, t->height() / 2); };
    const QPoint l = probe(leftoverTag), n = probe(newTag), d = probe(disabledTag);
    // Coral at 0.2 over grey 0.1; at 0.18 over white.
    EXPECT_TRUE(pixelNear(looks.dark, l.x(), l.y(), 66, 40, 37));
    EXPECT_TRUE(pixelNear(looks.light, l.x(), l.y(), 250, 227, 224));
    // Gold at 0.22 over grey 0.1; at 0.2 over white.
    EXPECT_TRUE(pixelNear(looks.dark, n.x(), n.y(), 70, 56, 39));
    EXPECT_TRUE(pixelNear(looks.light, n.x(), n.y(), 250, 237, 222));
    // White 0.08 over grey 0.1; black 0.06 over white.
    EXPECT_TRUE(pixelNear(looks.dark, d.x(), d.y(), 44, 44, 44));
    EXPECT_TRUE(pixelNear(looks.light, d.x(), d.y(), 240, 240, 240));
}

TEST_F(StartupRenderTest, MonogramTile) {
    StartupItem i = item("docker");
    i.displayName = "Docker";
    StartupAppIcon icon(kit, icons, i, 36);
    icon.show();
    const Looks looks = renderInBothLooks(icon, "startup-monogram");
    // Four points in from the left, half-way down, clear of the letter: teal at 0.2.
    EXPECT_TRUE(pixelNear(looks.dark, 4, 18, 42, 54, 53));
    EXPECT_TRUE(pixelNear(looks.light, 4, 18, 226, 238, 237));
    // Outside the rounded corner: the backdrop.
    EXPECT_TRUE(pixelNear(looks.dark, 0, 0, 26, 26, 26, 3));
}

TEST_F(StartupRenderTest, Callout) {
    StartupItem i = heavy("docker");
    i.displayName = "Docker Desktop";
    StartupCalloutView callout(kit, i, [] {});
    place(callout, 420);
    const Looks looks = renderInBothLooks(callout, "startup-callout");
    // Four points in, half-way down: the coral gradient alone, from 0.14 to 0.06 (dark) or 0.10
    // to 0.04 (light) top to bottom.
    const int y = callout.height() / 2;
    const double t = (y + 0.5) / callout.height();
    const double dark = 0.14 - 0.08 * t;
    const double light = 0.10 - 0.06 * t;
    EXPECT_TRUE(pixelNear(looks.dark, 4, y, channel(0.1 + (0.894 - 0.1) * dark),
                          channel(0.1 + (0.392 - 0.1) * dark),
                          channel(0.1 + (0.329 - 0.1) * dark)));
    EXPECT_TRUE(pixelNear(looks.light, 4, y, channel(1 - (1 - 0.894) * light),
                          channel(1 - (1 - 0.392) * light), channel(1 - (1 - 0.329) * light)));
    // The primary button's teal, at its leading end half-way down.
    const QRect pause = callout.pauseButton().geometry();
    EXPECT_TRUE(pixelNear(looks.dark, pause.left() + 3, pause.center().y(), 108, 168, 164));
    EXPECT_TRUE(pixelNear(looks.light, pause.left() + 3, pause.center().y(), 108, 168, 164));
}

TEST_F(StartupRenderTest, Banners) {
    QWidget pair;
    const BannerTexts l = leftoverBannerTexts(1);
    const BannerTexts u = updaterBannerTexts(3);
    auto* leftoverBanner =
        new BulkBanner(kit, BulkBanner::Kind::leftover, l.title, l.subtitle,
                       {{QUuid::createUuid(), l.actionLabel, l.actionAccessibilityLabel,
                         BannerRole::destructive, [] {}}},
                       &pair);
    auto* updaterBanner =
        new BulkBanner(kit, BulkBanner::Kind::updater, u.title, u.subtitle,
                       {{QUuid::createUuid(), u.actionLabel, u.actionAccessibilityLabel,
                         BannerRole::pauseAll, [] {}}},
                       &pair);
    const int w = 520;
    leftoverBanner->setGeometry(10, 10, w, leftoverBanner->heightForWidth(w));
    updaterBanner->setGeometry(10, leftoverBanner->geometry().bottom() + 11, w,
                               updaterBanner->heightForWidth(w));
    pair.resize(w + 20, updaterBanner->geometry().bottom() + 11);
    pair.show();
    const Looks looks = renderInBothLooks(pair, "startup-banners");

    // Six in from the leftover banner's bottom-left corner: coral at 0.08 (dark) or 0.06 (light).
    const QPoint corner = leftoverBanner->geometry().bottomLeft() + QPoint(6, -6);
    EXPECT_TRUE(pixelNear(looks.dark, corner.x(), corner.y(), 42, 31, 30));
    EXPECT_TRUE(pixelNear(looks.light, corner.x(), corner.y(), 253, 246, 245));
    // Gold at 0.08 or 0.06 for the updater banner.
    const QPoint gold = updaterBanner->geometry().bottomLeft() + QPoint(6, -6);
    EXPECT_TRUE(pixelNear(looks.dark, gold.x(), gold.y(), 42, 37, 30));
    EXPECT_TRUE(pixelNear(looks.light, gold.x(), gold.y(), 253, 250, 245));

    // The buttons' gradients near their top and bottom ends, the same in both looks: coral to
    // red-deep and gold to bronze, two and a half points in from each end.
    struct Ends {
        BulkBanner* banner;
        double top[3];
        double bottom[3];
    };
    const Ends ends[] = {
        {leftoverBanner, {0.894, 0.392, 0.329}, {0.780, 0.247, 0.196}},
        {updaterBanner, {0.894, 0.643, 0.345}, {0.710, 0.494, 0.212}},
    };
    for (const auto& e : ends) {
        BannerActionButton* b = e.banner->buttons().front();
        const QRect frame = b->geometry().marginsRemoved(b->bleed()).translated(e.banner->pos());
        const double h = frame.height();
        const int x = frame.center().x();
        for (const bool top : {true, false}) {
            const int y = top ? frame.top() + 2 : frame.top() + frame.height() - 3;
            const double t = (y - frame.top() + 0.5) / h;
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                rgb[c] = channel(e.top[c] + (e.bottom[c] - e.top[c]) * t);
            }
            EXPECT_TRUE(pixelNear(looks.dark, x, y, rgb[0], rgb[1], rgb[2]));
            EXPECT_TRUE(pixelNear(looks.light, x, y, rgb[0], rgb[1], rgb[2]));
        }
    }
}

TEST_F(StartupRenderTest, RowButtons) {
    QWidget strip;
    int quits = 0;
    std::vector<RowActionButton*> buttons{
        new QuitButton(
            kit, true, [&] { ++quits; }, &strip),
        new QuitButton(
            kit, false, [] {}, &strip),
        new DisableButton(
            kit, std::nullopt, [] {}, &strip),
        new EnableButton(
            kit, [] {}, &strip),
        new RemoveButton(
            kit, [] {}, &strip),
    };
    int x = 6;
    for (auto* b : buttons) {
        b->move(x, 6);
        x += b->width() + 6;
    }
    strip.resize(x + 6, buttons.front()->height() + 12);
    strip.show();
    const Looks looks = renderInBothLooks(strip, "startup-row-buttons");
    // Four points in from the inactive Quit's leading end, half-way down: its gradient at 0.42,
    // 13.5 of 26 points down from gold toward bronze.
    const QRect frame = buttons[1]->geometry().marginsRemoved(buttons[1]->bleed());
    const double t = 13.5 / 26;
    const double mid[3] = {0.894 + (0.710 - 0.894) * t, 0.643 + (0.494 - 0.643) * t,
                           0.345 + (0.212 - 0.345) * t};
    const int px = frame.left() + 4, py = frame.top() + 13;
    EXPECT_TRUE(pixelNear(looks.dark, px, py, channel(0.1 * 0.58 + mid[0] * 0.42),
                          channel(0.1 * 0.58 + mid[1] * 0.42),
                          channel(0.1 * 0.58 + mid[2] * 0.42)));
    EXPECT_TRUE(pixelNear(looks.light, px, py, channel(0.58 + mid[0] * 0.42),
                          channel(0.58 + mid[1] * 0.42), channel(0.58 + mid[2] * 0.42)));
    // The active one at full strength.
    const QRect active = buttons[0]->geometry().marginsRemoved(buttons[0]->bleed());
    EXPECT_TRUE(pixelNear(looks.dark, active.left() + 4, active.top() + 13, channel(mid[0]),
                          channel(mid[1]), channel(mid[2])));
}

TEST_F(StartupRenderTest, CountdownRingFullThenADot) {
    // Each ring sits 6 points inside its frame, so probes stay clear of the image's edges; with
    // its point of room for the stroke the circle's centre is then (15, 15), its radius 8, and
    // the stroke covers nine tenths of the pixels (15, 7), (22, 15), (15, 22) and (7, 15).
    const auto render = [&](double progress, const char* name) {
        QWidget frame;
        frame.resize(30, 30);
        auto* ring = new CountdownRing(kit, progress, &frame);
        ring->move(6, 6);
        frame.show();
        return renderInBothLooks(frame, name);
    };
    const Looks full = render(1.0, "startup-ring-full");
    const Looks quarter = render(0.25, "startup-ring-quarter");
    const Looks dot = render(0.0, "startup-ring-dot");
    const auto green = [](const QImage& img, int x, int y) {
        const QColor c = img.pixelColor(x, y);
        return c.green() - c.red() > 40 && c.green() - c.blue() > 20;
    };
    for (const QImage* img : {&full.dark, &full.light}) {
        EXPECT_TRUE(green(*img, 15, 7));  // top
        EXPECT_TRUE(green(*img, 22, 15)); // right
        EXPECT_TRUE(green(*img, 15, 22)); // bottom
        EXPECT_TRUE(green(*img, 7, 15));  // left
    }
    // A quarter runs clockwise from the top to the right.
    for (const QImage* img : {&quarter.dark, &quarter.light}) {
        EXPECT_TRUE(green(*img, 22, 15));
        EXPECT_FALSE(green(*img, 15, 22));
        EXPECT_FALSE(green(*img, 7, 15));
    }
    // At 0 only the round-capped dot at the top is left.
    for (const QImage* img : {&dot.dark, &dot.light}) {
        EXPECT_TRUE(green(*img, 15, 7));
        EXPECT_FALSE(green(*img, 22, 15));
        EXPECT_FALSE(green(*img, 15, 22));
    }
}

TEST_F(StartupRenderTest, CardsOfEveryRowKind) {
    StartupItem docker = heavy("docker");
    docker.displayName = "Docker Desktop";
    docker.description = "Runs developer tools in the background so containers can start "
                         "instantly.";
    StartupItem teams = heavy("teams");
    teams.displayName = "Microsoft Teams";
    teams.description = "Stays ready in the background so calls and messages arrive right away.";
    teams.isEnabled = false;
    teams.isNewSinceLastVisit = true;
    StartupItem gone = leftover("gone");
    gone.displayName = "Old Sync Helper";
    gone.installerName = "OldSync";
    StartupItem slack = item("slack");
    slack.displayName = "Slack";
    slack.isNewSinceLastVisit = true;
    slack.source = StartupItem::Source::userLinked;
    slack.installerName = "you";
    slack.footprint = StartupItem::Footprint::medium;
    slack.isRunning = true;
    slack.runningAppBundleID = "slack";
    StartupItem managed = item("tracker");
    managed.displayName = "tracker-miner";
    managed.plistURL.reset();
    managed.description = "Runs quietly in the background.";
    managed.installerName.reset();
    managed.firstSeenAt.reset();

    QWidget page;
    auto* flagged = new StartupAppsCard(context, {docker, teams}, true, &page);
    auto* leftovers = new StartupAppsCard(context, {gone}, false, &page);
    auto* rest = new StartupAppsCard(context, {slack, managed}, false, &page);
    const int w = 600;
    int y = 0;
    for (auto* c : {flagged, leftovers, rest}) {
        c->setGeometry(0, y, w, c->heightForWidth(w));
        y += c->height() + 6;
    }
    page.resize(w, y);
    page.show();
    settle();
    const Looks looks = renderInBothLooks(page, "startup-cards");
    // The paused row is drawn at 0.62: its icon tile's teal shows fainter than the leading row's.
    const QRectF lead = flagged->rows()[0]->iconRect();
    const QPoint probe(static_cast<int>(lead.left() + 4), static_cast<int>(lead.center().y()));
    const QPoint leadProbe = flagged->rows()[0]->mapTo(&page, probe);
    const QPoint pausedProbe = flagged->rows()[1]->mapTo(&page, probe);
    const QColor leadColor = looks.light.pixelColor(leadProbe);
    const QColor pausedColor = looks.light.pixelColor(pausedProbe);
    EXPECT_LT(leadColor.red(), pausedColor.red());
    // Teal at 0.2 over the light card is (225, 236, 234) or so; at 0.62 of that, lighter still.
    EXPECT_TRUE(pixelNear(looks.light, leadProbe.x(), leadProbe.y(), 225, 236, 234, 4));
}

TEST_F(StartupRenderTest, SearchField) {
    SearchField field(kit);
    field.setCounts(5, 1);
    field.resize(420, field.sizeHint().height() + 8);
    field.show();
    const Looks looks = renderInBothLooks(field, "startup-search");
    // Five points in from the box's leading edge, half-way down: white at 0.05 over grey 0.1, or
    // at 0.5 over white.
    const QRectF box = field.fieldRect();
    EXPECT_TRUE(pixelNear(looks.dark, static_cast<int>(box.left()) + 5,
                          static_cast<int>(box.center().y()), 37, 37, 37));
    EXPECT_TRUE(pixelNear(looks.light, static_cast<int>(box.left()) + 5,
                          static_cast<int>(box.center().y()), 255, 255, 255));
}

TEST_F(StartupRenderTest, HeadersStatesAndFootnote) {
    QWidget column;
    const int w = 480;
    std::vector<QWidget*> pieces{
        new SectionHeader(kit, sectionTitle(StartupSection::flagged), true, &column),
        new SectionHeader(kit, sectionTitle(StartupSection::rest), false, &column),
        new ScreenStateView(kit, ScreenStateView::State::scanning, &column),
        new ScreenStateView(kit, ScreenStateView::State::empty, &column),
        new ScreenStateView(kit, ScreenStateView::State::noMatch, &column),
        new ParagraphView(kit, hiddenSystemFootnoteRuns(14), 0, true, &column),
    };
    int y = 8;
    for (QWidget* piece : pieces) {
        const int h =
            piece->hasHeightForWidth() ? piece->heightForWidth(w - 16) : piece->sizeHint().height();
        piece->setGeometry(8, y, w - 16, h);
        y += h + 18;
    }
    column.resize(w, y);
    column.show();
    const Looks looks = renderInBothLooks(column, "startup-states");
    // The empty state's sparkles and the header's text are drawn somewhere in their rows: the
    // rows differ from the backdrop.
    const auto differs = [](const QImage& img, const QRect& r, QColor backdrop) {
        for (int yy = r.top(); yy <= r.bottom(); ++yy) {
            for (int xx = r.left(); xx <= r.right(); ++xx) {
                if (img.pixelColor(xx, yy) != backdrop) {
                    return true;
                }
            }
        }
        return false;
    };
    for (QWidget* piece : pieces) {
        EXPECT_TRUE(differs(looks.light, piece->geometry(), Qt::white));
        EXPECT_TRUE(differs(looks.dark, piece->geometry(), design::testing::backdrop(true)));
    }
}

} // namespace
} // namespace velmo::startup
