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
        EXPECT_EQ(sw.hint, withDescription ? kDesc : QString());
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
        (void)hintOr;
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
    useLook(true);
    platform::FakeDesktop desktop;
    ActionRow action(kit, "gearshape", IconTileKind::ink, QStringLiteral("Open"), std::nullopt,
                     [] {});
    ExternalLinkRow link(kit, desktop, "bubble.left", IconTileKind::positive,
                         QStringLiteral("Give feedback"), std::nullopt, "https://velmo.invalid/");
    action.resize(420, 50);
    link.resize(420, 50);
    // White 0.03 over grey 0.1 gives 32; the backdrop alone 26.
    auto probe = [](QWidget& w, const char* name) {
        return testing::renderWidget(w, true, name).pixelColor(300, 4).red();
    };
    EXPECT_NEAR(probe(action, "row-action-rest"), 26, 1);
    action.setHovered(true);
    EXPECT_NEAR(probe(action, "row-action-hovered"), 32, 1);
    action.setHovered(false);
    action.show();
    QTest::mousePress(&action, Qt::LeftButton, {}, QPoint(300, 25));
    EXPECT_NEAR(probe(action, "row-action-pressed"), 32, 1);
    QTest::mouseRelease(&action, Qt::LeftButton, {}, QPoint(300, 25));

    link.show();
    QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(300, 25));
    EXPECT_NEAR(probe(link, "row-link-pressed"), 26, 1);
    QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(300, 25));
    link.setHovered(true);
    EXPECT_NEAR(probe(link, "row-link-hovered"), 32, 1);
    // The link mark brightens and the arrow steps out with an ease-out of 0.18 s.
    EXPECT_DOUBLE_EQ(link.accentColor().a, 0.78);
    settle();
    EXPECT_DOUBLE_EQ(link.accentColor().a, 1.0);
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
    testing::renderWidget(longRow, false, "row-status-long");
}

TEST_F(RowsTest, ToggleKnobTravelsWithASpringAndShrinksWhileHeld) {
    GlassToggle toggle(kit, false, GlassToggle::Metrics::settingsRow());
    toggle.show();
    bool heard = false;
    toggle.setOnToggled([&](bool on) { heard = on; });
    EXPECT_DOUBLE_EQ(toggle.knobOffset(), 2);
    const QPoint centre = toggle.rect().center();
    QTest::mousePress(&toggle, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(toggle.pressed());
    EXPECT_FALSE(toggle.isOn());
    QTest::mouseRelease(&toggle, Qt::LeftButton, {}, centre);
    EXPECT_FALSE(toggle.pressed());
    EXPECT_TRUE(toggle.isOn());
    EXPECT_TRUE(heard);
    sched.advance(std::chrono::milliseconds(50));
    EXPECT_GT(toggle.knobOffset(), 2);
    EXPECT_LT(toggle.knobOffset(), 16);
    settle();
    EXPECT_DOUBLE_EQ(toggle.knobOffset(), 16);
    // A change from outside moves the knob too.
    toggle.setOn(false);
    settle();
    EXPECT_DOUBLE_EQ(toggle.knobOffset(), 2);
    EXPECT_FALSE(clock.running());
}

TEST_F(RowsTest, QuitButtonBorderAndPress) {
    QuitButton quit(kit, QStringLiteral("Quit Velmo"), [] {});
    EXPECT_EQ(quit.borderColor(), VelmoTheme::warmShadow);
    quit.setHovered(true);
    EXPECT_EQ(quit.borderColor(), VelmoTheme::inkFaint);
    quit.show();
    QTest::mousePress(&quit, Qt::LeftButton, {}, quit.rect().center());
    EXPECT_TRUE(quit.pressed());
    testing::renderWidget(quit, false, "quit-pressed");
    QTest::mouseRelease(&quit, Qt::LeftButton, {}, quit.rect().center());
    EXPECT_FALSE(quit.pressed());
    testing::renderWidget(quit, false, "quit");
}

} // namespace
} // namespace velmo::design
