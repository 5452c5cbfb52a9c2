/*
 * Tests the search field and the bulk banner as standalone widgets built from the fixture's kit.
 * For the search field, they cover typing versus setting the query from code, the count text and
 * its layout, the focus border and the spoken names. For the banner, they cover its buttons, title
 * wrapping and the colours picked by kind. Each test sizes its widget from sizeHint or
 * heightForWidth and shows it before it probes geometry or sends input, so the children are laid
 * out first. Banner actions come from the local action helper, which pairs the listing's banner
 * texts with a fresh id.
 */
#include "startup/views/BulkBanner.h"
#include "startup/views/SearchField.h"
#include "startup/views/StartupListing.h"
#include "tests/startup/views/StartupViewsFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace velmo::startup {
namespace {

using testing::StartupViewsFixture;

using SearchFieldTest = StartupViewsFixture;

TEST_F(SearchFieldTest, TypingReachesTheOwnerAndItsOwnTextDoesNot) {
    SearchField field(kit);
    field.resize(420, field.sizeHint().height());
    field.show();
    std::vector<QString> heard;
    // Each callback is recorded, so the vector shows how often it ran and with what text.
    // keyClicks types one character at a time, which gives "z" and then "zo".
    field.setOnQueryChanged([&](const QString& q) { heard.push_back(q); });
    QTest::keyClicks(&field.editor(), QStringLiteral("zo"));
    EXPECT_EQ(heard, (std::vector<QString>{"z", "zo"}));
    // Setting the query from code changes the text but must not reach the callback, so the count
    // stays at two.
    field.setQuery(QStringLiteral("slack"));
    EXPECT_EQ(field.query(), QStringLiteral("slack"));
    EXPECT_EQ(heard.size(), 2u);
    // Return runs nothing and leaves the text alone.
    QTest::keyClick(&field.editor(), Qt::Key_Return);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(SearchFieldTest, CountsAndTheirPlace) {
    SearchField field(kit);
    field.setCounts(5, 1);
    EXPECT_EQ(field.countText(), QStringLiteral("5 apps, 1 leftover"));
    field.resize(420, field.sizeHint().height());
    // The count keeps its natural width at the trailing end; the box takes the rest.
    field.setCounts(12, 3);
    EXPECT_EQ(field.countText(), QStringLiteral("12 apps, 3 leftover"));
    // At 420 wide, the box must end before 420 less 10 and 40, which leaves at least 50 points at
    // the trailing end for the count. The width check keeps the box from shrinking to make that
    // room.
    EXPECT_LT(field.fieldRect().right(), 420 - 10 - 40);
    EXPECT_GT(field.fieldRect().width(), 200);
}

TEST_F(SearchFieldTest, FocusTurnsTheBorderTeal) {
    SearchField field(kit);
    QWidget other;
    field.resize(420, field.sizeHint().height());
    field.show();
    other.show();
    EXPECT_EQ(field.borderColor(), design::Color::black(0.08));
    EXPECT_EQ(field.borderWidth(), 0.5);
    // Focus needs an active window. Under the offscreen platform it may still not arrive, so the
    // test skips instead of failing.
    QApplication::setActiveWindow(&field);
    field.editor().setFocus(Qt::MouseFocusReason);
    if (!field.focused()) {
        GTEST_SKIP() << "the offscreen platform gave no focus";
    }
    EXPECT_EQ(field.borderColor(), design::VelmoTheme::teal.at(0.55));
    EXPECT_EQ(field.borderWidth(), 1.0);
    // Clearing focus brings the border back to its resting width of 0.5.
    field.editor().clearFocus();
    EXPECT_EQ(field.borderWidth(), 0.5);
}

TEST_F(SearchFieldTest, SpokenNameAndHint) {
    SearchField field(kit);
    auto* a = QAccessible::queryAccessibleInterface(&field.editor());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Find an app"));
    EXPECT_EQ(a->text(QAccessible::Description),
              QStringLiteral("Filters the list by name, description, or installer."));
    EXPECT_EQ(field.editor().placeholderText(), QStringLiteral("Find an app…"));
}

using BulkBannerTest = StartupViewsFixture;

// Builds a banner action from the texts' visible and spoken labels, with a fresh uuid and the
// given role and callback.
BulkBanner::Action action(const BannerTexts& t, BannerRole role, std::function<void()> fn) {
    return {QUuid::createUuid(), t.actionLabel, t.actionAccessibilityLabel, role, std::move(fn)};
}

TEST_F(BulkBannerTest, ButtonsRunTheirActionOnceAndAreNamedForAccessibility) {
    int removed = 0;
    const BannerTexts t = leftoverBannerTexts(1);
    BulkBanner banner(kit, BulkBanner::Kind::leftover, t.title, t.subtitle,
                      {action(t, BannerRole::destructive, [&] { ++removed; }),
                       {QUuid::createUuid(), QStringLiteral("Later"), std::nullopt,
                        BannerRole::pauseAll, [] {}}});
    banner.resize(520, banner.heightForWidth(520));
    banner.show();
    ASSERT_EQ(banner.buttons().size(), 2u);
    BannerActionButton* remove = banner.buttons()[0];
    // The click lands at the centre of the button's frameRect, which is the drawn button rather
    // than the whole widget.
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->frameRect().center().toPoint());
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(remove)->text(QAccessible::Name),
              QStringLiteral("Remove all 1 leftover app"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(banner.buttons()[1])->text(QAccessible::Name),
              QStringLiteral("Later"));
    EXPECT_EQ(banner.title().accessibleName(), QStringLiteral("1 leftover app"));
    // Buttons left to right in list order, at the trailing end.
    EXPECT_LT(banner.buttons()[0]->x(), banner.buttons()[1]->x());
    // The bleed is removed first, so the drawn button, not the widget rect, must stay within kPad
    // of the banner's right edge.
    EXPECT_LE(banner.buttons()[1]->geometry().marginsRemoved(banner.buttons()[1]->bleed()).right(),
              520 - BulkBanner::kPad);
}

TEST_F(BulkBannerTest, ALongTitleWrapsWhileTheButtonsKeepTheirWidth) {
    const BannerTexts t = updaterBannerTexts(2);
    auto make = [&](QString title) {
        return std::make_unique<BulkBanner>(
            kit, BulkBanner::Kind::updater, std::move(title), t.subtitle,
            std::vector<BulkBanner::Action>{action(t, BannerRole::pauseAll, [] {})});
    };
    auto shortBanner = make(t.title);
    auto longBanner = make(QStringLiteral("A title long enough that it has to wrap onto a second "
                                          "and then a third line before it ends"));
    shortBanner->resize(420, shortBanner->heightForWidth(420));
    longBanner->resize(420, longBanner->heightForWidth(420));
    shortBanner->show();
    longBanner->show();
    EXPECT_GT(longBanner->height(), shortBanner->height());
    // Wrapping makes the banner taller but takes no width from its button, which is the same in
    // both banners.
    EXPECT_EQ(longBanner->buttons()[0]->width(), shortBanner->buttons()[0]->width());
    EXPECT_GE(longBanner->title().paragraph().lineCount(longBanner->title().width()), 2);
    // Title and subtitle share their leading edge.
    EXPECT_EQ(longBanner->title().x(), longBanner->subtitle().x());
}

TEST_F(BulkBannerTest, NoActionsNoButtons) {
    BulkBanner banner(kit, BulkBanner::Kind::updater, QStringLiteral("2 updaters running"),
                      QStringLiteral("sub"), {});
    banner.resize(420, banner.heightForWidth(420));
    banner.show();
    EXPECT_TRUE(banner.buttons().empty());
    // With no buttons, the title gets the width they would have taken.
    EXPECT_GT(banner.title().width(), 250);
}

TEST_F(BulkBannerTest, KindPicksTintSymbolAndBorder) {
    BulkBanner leftover(kit, BulkBanner::Kind::leftover, {}, {}, {});
    BulkBanner updater(kit, BulkBanner::Kind::updater, {}, {}, {});
    EXPECT_EQ(leftover.symbol(), "trash");
    EXPECT_EQ(updater.symbol(), "arrow.triangle.2.circlepath");
    EXPECT_EQ(leftover.borderColor(), design::VelmoTheme::coral.at(0.26));
    EXPECT_EQ(updater.borderColor(), design::VelmoTheme::gold.at(0.32));
    EXPECT_EQ(updater.fillColor(), design::VelmoTheme::gold.at(0.06));
    // After useLook(true), the same banner reports a stronger gold fill. So fillColor is read for
    // the current look, not fixed when the banner is built.
    useLook(true);
    EXPECT_EQ(updater.fillColor(), design::VelmoTheme::gold.at(0.08));
}

} // namespace
} // namespace velmo::startup
