#include "windows/onboarding/OnboardingCards.h"
#include "design/values/VelmoTheme.h"
#include "tests/design/KitFixture.h"
#include "windows/common/TextBlock.h"
#include "windows/onboarding/OnboardingButtons.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace velmo::windows {
namespace {

using design::Color;
using design::VelmoTheme;
using Cards = design::testing::KitFixture;

ExplainerRow row(std::string title, std::string body) {
    return {"lock.shield", VelmoTheme::tealDeep, LookColor{Color::white(0.1), Color::black(0.1)},
            std::move(title), std::move(body)};
}

QAccessibleInterface* a11y(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w);
}

// Rows, dividers and the status line in order: a divider between rows and one after the last.
TEST_F(Cards, AnExplainerCardDividesItsRowsAndEndsInItsStatus) {
    for (std::size_t rows : {1u, 2u}) {
        SCOPED_TRACE(rows);
        std::vector<ExplainerRow> list{row("First", "One.")};
        if (rows == 2) {
            list.push_back(row("Second", "Two."));
        }
        ExplainerCard card(kit, OnboardingTheme{}, list, StatusTone::good, "Ready.");
        card.setFrameGeometry(QRect(0, 0, 404, static_cast<int>(card.frameHeightFor(404))));
        card.show();

        ASSERT_EQ(card.rows().size(), rows);
        ASSERT_EQ(card.dividers().size(), rows);
        std::vector<int> tops;
        for (std::size_t i = 0; i < rows; ++i) {
            tops.push_back(card.rows()[i]->geometry().top());
            tops.push_back(card.dividers()[i]->geometry().top());
        }
        tops.push_back(card.statusLine().geometry().top());
        EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
        // The divider starts where the row's texts start.
        EXPECT_EQ(CardDivider::kIndent, ExplainerRowView::kTile + ExplainerRowView::kGap);
        // Everything sits inside the card's frame, with its padding.
        const QRectF frame = card.frameRect();
        EXPECT_NEAR(card.rows()[0]->geometry().top(), frame.top() + ExplainerCard::kPadding, 1);
        EXPECT_LE(card.statusLine().geometry().bottom(),
                  frame.bottom() - ExplainerCard::kPadding + 1);
    }
}

// A long body wraps and the card grows to hold every line; nothing is cut.
TEST_F(Cards, LongBodiesWrapAndMakeTheCardTaller) {
    const std::string shortBody = "Short.";
    std::string longBody;
    for (int i = 0; i < 12; ++i) {
        longBody += "A sentence that takes a good part of a line. ";
    }
    ExplainerCard small(kit, OnboardingTheme{}, {row("Title", shortBody)}, StatusTone::neutral,
                        "s");
    ExplainerCard tall(kit, OnboardingTheme{}, {row("Title", longBody)}, StatusTone::neutral, "s");
    const double width = 404;
    EXPECT_GT(tall.frameHeightFor(width), small.frameHeightFor(width) + 60);
    tall.setFrameGeometry(QRect(0, 0, 404, static_cast<int>(tall.frameHeightFor(width))));
    tall.show();
    const TextBlock& body = tall.rows()[0]->body();
    const auto lines = body.lines(body.width());
    ASSERT_GT(lines.size(), 4u);
    EXPECT_GE(body.height() + 1, body.heightFor(body.width()));
    QString joined;
    for (const auto& l : lines) {
        joined += (joined.isEmpty() ? "" : " ") + l;
    }
    EXPECT_EQ(joined, QString::fromStdString(longBody).trimmed());
}

// A problem card without buttons has no button row and none of the gap above one.
TEST_F(Cards, AProblemCardWithoutButtonsHasNoButtonRow) {
    ProblemCard bare(kit, "Title", {"One step."}, {});
    ProblemCard withButtons(kit, "Title", {"One step."}, {{"Try again", [] {}, {}}});
    EXPECT_TRUE(bare.buttons().empty());
    const double buttonH = withButtons.buttons()[0]->frameSize().height();
    EXPECT_DOUBLE_EQ(withButtons.frameHeightFor(404) - bare.frameHeightFor(404),
                     ProblemCard::kSpacing + ProblemCard::kButtonsTop + buttonH);
}

// Assistive technologies read a row as one element, the status with its label, and the
// problem's title as a heading.
TEST_F(Cards, AccessibleTexts) {
    ExplainerCard card(kit, OnboardingTheme{}, {row("One small permission", "It asks once.")},
                       StatusTone::neutral, "Helper not installed yet.");
    auto* rowA11y = a11y(card.rows()[0]);
    EXPECT_EQ(rowA11y->text(QAccessible::Name), "One small permission. It asks once.");
    EXPECT_EQ(rowA11y->childCount(), 0);
    EXPECT_EQ(a11y(&card.statusLine())->text(QAccessible::Name),
              "Status: Helper not installed yet.");

    int pressed = 0;
    ProblemCard problem(kit, "Helper bundle missing", {"Step."},
                        {{"Try again", [&] { ++pressed; }, "Tries once more"}});
    auto* header = a11y(&problem.header());
    EXPECT_EQ(header->role(), QAccessible::Heading);
    EXPECT_EQ(header->text(QAccessible::Name), "Helper bundle missing");
    auto* button = a11y(problem.buttons()[0]);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Description), "Tries once more");
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, 1);
}

// A dimmed primary button has no shadow, fades, and takes no press of any kind; undimmed it
// has its shadow and acts.
TEST_F(Cards, ADimmedPrimaryButtonTakesNoPress) {
    int pressed = 0;
    PrimaryButton button(kit, "Install Helper", [&] { ++pressed; });
    button.resize(button.sizeHint());
    EXPECT_DOUBLE_EQ(button.shadow().color.a, 0.28);

    button.setDimmed(true);
    EXPECT_DOUBLE_EQ(button.shadow().color.a, 0);
    EXPECT_FALSE(button.isEnabled());
    const QPoint centre = button.frameRect().center().toPoint();
    QTest::mouseClick(&button, Qt::LeftButton, {}, centre);
    QTest::keyClick(&button, Qt::Key_Return);
    a11y(&button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, 0);

    button.setDimmed(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, centre);
    QTest::keyClick(&button, Qt::Key_Return);
    EXPECT_EQ(pressed, 2);
    // A press on the shadow's room is no press: it belongs to what lies behind.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(pressed, 2);
}

// Both looks: each card takes the theme's colours of its look, and the drawn pixels show it.
TEST_F(Cards, CardsAndButtonsInBothLooks) {
    const OnboardingTheme theme;
    ExplainerCard card(kit, theme, {row("Title", "Body.")}, StatusTone::waiting, "Waiting.");
    card.setFrameGeometry(QRect(0, 0, 404, static_cast<int>(card.frameHeightFor(404))));
    const auto looks = renderInBothLooks(card, "onboarding-explainer-card");
    const QRectF frame = card.frameRect();
    // Inside the card, right of everything it holds, two thirds of the way down.
    const int x = static_cast<int>(frame.right() - 6);
    const double t = 2.0 / 3;
    const int y = static_cast<int>(frame.top() + t * frame.height());
    // Light: the fill is opaque, from (255, 253, 247) to (247, 243, 234).
    EXPECT_TRUE(design::testing::pixelNear(looks.light, x, y, 250, 246, 238));
    // Dark: white at 0.045 → 0.022 over the backdrop's grey 0.1 (25.5).
    const double a = 0.045 + t * (0.022 - 0.045);
    const int dark = static_cast<int>(std::lround(25.5 + (255 - 25.5) * a));
    EXPECT_TRUE(design::testing::pixelNear(looks.dark, x, y, dark, dark, dark));
    // The status dot's centre takes the waiting orange in both looks.
    const QPointF dot = card.statusLine().geometry().topLeft() + card.statusLine().dotCentre();
    for (const QImage* img : {&looks.light, &looks.dark}) {
        EXPECT_TRUE(design::testing::pixelNear(*img, static_cast<int>(dot.x()),
                                               static_cast<int>(dot.y()), 241, 134, 32, 3));
    }
}

} // namespace
} // namespace velmo::windows
