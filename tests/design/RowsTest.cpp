#include "design/SettingsRows.h"
#include "platform/fake/FakeDesktop.h"
#include "tests/design/KitFixture.h"

#include <QAccessible>
#include <QTest>

namespace velmo::design {
namespace {

using RowsTest = testing::KitFixture;

struct A11y {
    QString name;
    QString value;
    QString hint;
    int children;
};

A11y read(QWidget& w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&w);
    if (!iface) {
        return {};
    }
    return {iface->text(QAccessible::Name), iface->text(QAccessible::Value),
            iface->text(QAccessible::Description), iface->childCount()};
}

const QString kDesc = QStringLiteral("For support requests.");

TEST_F(RowsTest, AccessibilityOfEachRowKind) {
    platform::FakeDesktop desktop;
    for (bool withDescription : {true, false}) {
        SCOPED_TRACE(withDescription ? "with description" : "without description");
        const std::optional<QString> desc =
            withDescription ? std::optional<QString>(kDesc) : std::nullopt;
        const QString hintOr = withDescription ? kDesc : QString();

        ToggleRow toggle(kit, "bell", IconTileKind::positive, QStringLiteral("Gentle nudges"), desc,
                         true);
        const A11y sw = read(toggle.toggle());
        EXPECT_EQ(sw.name, "Gentle nudges");
        EXPECT_EQ(sw.value, "On");
        // A switch has no hint of its own to fall back on: the description or nothing.
        EXPECT_EQ(sw.hint, hintOr);
        toggle.setOn(false);
        EXPECT_EQ(read(toggle.toggle()).value, "Off");
        // The switch is the row's only accessible child: tile and texts are not read.
        EXPECT_EQ(read(toggle).children, 1);

        ActionRow action(kit, "doc.text.magnifyingglass", IconTileKind::positive,
                         QStringLiteral("Diagnostics log"), desc, [] {});
        const A11y a = read(action);
        EXPECT_EQ(a.name, "Diagnostics log");
        EXPECT_EQ(a.hint, withDescription ? kDesc : QStringLiteral("Opens this option"));
        EXPECT_EQ(a.children, 0);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&action)->role(), QAccessible::Button);

        PrimaryActionRow primary(kit, "arrow.triangle.2.circlepath", IconTileKind::positive,
                                 QStringLiteral("Check for updates"), desc,
                                 QStringLiteral("Check now"), [] {});
        const A11y pill = read(primary.button());
        EXPECT_EQ(pill.name, "Check now: Check for updates");
        EXPECT_EQ(pill.hint, withDescription ? kDesc : QStringLiteral("Performs this action"));
        EXPECT_EQ(read(primary).children, 1);

        StatusRow status(kit, "checkmark.seal", IconTileKind::positive,
                         QStringLiteral("Background helper"), desc);
        const A11y st = read(status);
        EXPECT_EQ(st.name, withDescription ? QStringLiteral("Background helper. ") + kDesc
                                           : QStringLiteral("Background helper"));
        EXPECT_EQ(st.children, 0);

        ExternalLinkRow link(kit, desktop, "bubble.left", IconTileKind::positive,
                             QStringLiteral("Give feedback"), desc, "https://velmo.invalid/");
        const A11y l = read(link);
        EXPECT_EQ(l.name, "Open Give feedback");
        EXPECT_EQ(l.hint, withDescription ? kDesc : QStringLiteral("Opens in your browser"));
        EXPECT_EQ(l.children, 0);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&link)->role(), QAccessible::Link);
    }
}

TEST_F(RowsTest, ClicksAnywhereOnActionAndLinkRowsOnlyOnTheControlOfOthers) {
    platform::FakeDesktop desktop;
    int actions = 0;
    int pills = 0;
    ActionRow action(kit, "gearshape", IconTileKind::ink, QStringLiteral("Open"), std::nullopt,
                     [&] { ++actions; });
    ExternalLinkRow link(kit, desktop, "bubble.left", IconTileKind::positive,
                         QStringLiteral("Give feedback"), std::nullopt, "https://velmo.invalid/f");
    ToggleRow toggle(kit, "bell", IconTileKind::positive, QStringLiteral("Nudges"), std::nullopt,
                     false);
    PrimaryActionRow primary(kit, "checkmark.seal", IconTileKind::positive,
                             QStringLiteral("Helper"), std::nullopt, QStringLiteral("Reinstall"),
                             [&] { ++pills; });
    for (QWidget* w : std::initializer_list<QWidget*>{&action, &link, &toggle, &primary}) {
        w->resize(420, w->heightForWidth(420));
        w->show();
    }
    // The empty space between the label and the control.
    const QPoint gap(300, action.height() / 2);
    QTest::mouseClick(&action, Qt::LeftButton, {}, gap);
    QTest::mouseClick(&link, Qt::LeftButton, {}, gap);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(300, toggle.height() / 2));
    QTest::mouseClick(&primary, Qt::LeftButton, {}, QPoint(250, primary.height() / 2));
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(desktop.opened, std::vector<std::string>{"https://velmo.invalid/f"});
    EXPECT_FALSE(toggle.toggle().isOn());
    EXPECT_EQ(pills, 0);

    QTest::mouseClick(&toggle.toggle(), Qt::LeftButton, {}, toggle.toggle().rect().center());
    EXPECT_TRUE(toggle.toggle().isOn());
    QTest::mouseClick(&primary.button(), Qt::LeftButton, {}, primary.button().rect().center());
    EXPECT_EQ(pills, 1);

    // Keyboard: Space activates a focused row, switch or pill.
    QTest::keyClick(&action, Qt::Key_Space);
    QTest::keyClick(&toggle.toggle(), Qt::Key_Space);
    QTest::keyClick(&primary.button(), Qt::Key_Space);
    EXPECT_EQ(actions, 2);
    EXPECT_FALSE(toggle.toggle().isOn());
    EXPECT_EQ(pills, 2);
    EXPECT_EQ(action.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(toggle.toggle().focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(primary.button().focusPolicy(), Qt::StrongFocus);
}

TEST_F(RowsTest, LinkRowsOpenOnlyWebAddresses) {
    platform::FakeDesktop desktop;
    for (const char* url : {"ftp://velmo.invalid/", "file:///etc/passwd", "javascript:alert(1)",
                            "mailto:support@velmo.invalid", "https://", "velmo.invalid"}) {
        ExternalLinkRow link(kit, desktop, "bubble.left", IconTileKind::positive,
                             QStringLiteral("Link"), std::nullopt, url);
        link.accessiblePress();
    }
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(ExternalLinkRow::isWebAddress("http://velmo.invalid/board?x=1"));
}

TEST_F(RowsTest, HighlightFollowsHoverAndForActionRowsPress) {
    // Red at (300, 4), an empty spot of the row: the backdrop alone, or under the highlight
    // white 0.03 over grey 0.1 (32) in the dark look and white 0.32 over white in the light one.
    struct Look {
        bool dark;
        int rest;
        int lit;
    };
    for (const Look look : {Look{false, 255, 255}, Look{true, 26, 32}}) {
        SCOPED_TRACE(look.dark ? "dark" : "light");
        useLook(look.dark);
        platform::FakeDesktop desktop;
        ActionRow action(kit, "gearshape", IconTileKind::ink, QStringLiteral("Open"), std::nullopt,
                         [] {});
        ExternalLinkRow link(kit, desktop, "bubble.left", IconTileKind::positive,
                             QStringLiteral("Give feedback"), std::nullopt,
                             "https://velmo.invalid/");
        action.resize(420, 50);
        link.resize(420, 50);
        auto render = [&](QWidget& w, const char* name) {
            return testing::renderWidget(w, look.dark, name);
        };
        const QImage rest = render(action, "row-action-rest");
        EXPECT_NEAR(rest.pixelColor(300, 4).red(), look.rest, 1);
        // The ink tile sits at (14, 11); its (14, 3) is 0.556 of the way from the first fill
        // colour to the second: white toward (245, 245, 243), or white 0.1 toward white 0.03
        // (0.061) over grey 0.1.
        if (look.dark) {
            EXPECT_TRUE(testing::pixelNear(rest, 28, 14, 40, 40, 40));
        } else {
            EXPECT_TRUE(testing::pixelNear(rest, 28, 14, 250, 249, 248));
        }
        action.setHovered(true);
        EXPECT_NEAR(render(action, "row-action-hovered").pixelColor(300, 4).red(), look.lit, 1);
        action.setHovered(false);
        action.show();
        QTest::mousePress(&action, Qt::LeftButton, {}, QPoint(300, 25));
        EXPECT_NEAR(render(action, "row-action-pressed").pixelColor(300, 4).red(), look.lit, 1);
        QTest::mouseRelease(&action, Qt::LeftButton, {}, QPoint(300, 25));

        link.show();
        QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(300, 25));
        EXPECT_NEAR(render(link, "row-link-pressed").pixelColor(300, 4).red(), look.rest, 1);
        QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(300, 25));
        link.setHovered(true);
        EXPECT_NEAR(render(link, "row-link-hovered").pixelColor(300, 4).red(), look.lit, 1);
        // The link mark brightens and the arrow steps out with an ease-out of 0.18 s.
        EXPECT_DOUBLE_EQ(link.accentColor().a, 0.78);
        settle();
        EXPECT_DOUBLE_EQ(link.accentColor().a, 1.0);
    }
}

TEST_F(RowsTest, DescriptionsWrapToThreeLinesAndTheRowGrows) {
    const QString longText = QStringLiteral(
        "Running. Press Reinstall if Velmo is having trouble removing or pausing system items. "
        "This sentence goes on and on so that it needs far more than three lines at this width.");
    StatusRow longRow(kit, "checkmark.seal", IconTileKind::positive, QStringLiteral("Helper"),
                      longText);
    StatusRow shortRow(kit, "checkmark.seal", IconTileKind::positive, QStringLiteral("Helper"),
                       QStringLiteral("Running."));
    StatusRow bare(kit, "checkmark.seal", IconTileKind::positive, QStringLiteral("Helper"),
                   std::nullopt);
    longRow.resize(360, longRow.heightForWidth(360));
    shortRow.resize(360, shortRow.heightForWidth(360));
    bare.resize(360, bare.heightForWidth(360));
    EXPECT_EQ(longRow.descriptionLineCount(), 3);
    EXPECT_EQ(shortRow.descriptionLineCount(), 1);
    EXPECT_GT(longRow.height(), shortRow.height());
    // Without a description the label is centred on the 28-point tile in a 50-point row.
    EXPECT_EQ(bare.height(), 50);
    EXPECT_NEAR(bare.textRect().center().y(), bare.tileRect().center().y(), 0.5);

    const Looks looks = renderInBothLooks(longRow, "row-status-long");
    // The positive tile, centred on the row's height; its (14, 3) is 0.556 of the way from the
    // first fill colour to the second: white toward (236, 246, 240), or mint (191, 224, 204) at
    // 0.16 toward white 0.04, premultiplied (19.3, 21.5, 20.2) at alpha 23.8 of 255, over grey 26.
    const QPoint probe = longRow.tileRect().topLeft().toPoint() + QPoint(14, 3);
    EXPECT_TRUE(testing::pixelNear(looks.light, probe.x(), probe.y(), 244, 250, 246));
    EXPECT_TRUE(testing::pixelNear(looks.dark, probe.x(), probe.y(), 43, 45, 44));
    // Left of the tile only the backdrop shows.
    EXPECT_TRUE(testing::pixelNear(looks.dark, 6, probe.y(), 26, 26, 26));
}

} // namespace
} // namespace velmo::design
