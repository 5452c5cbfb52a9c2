// The culprit sentence: its segments, chips that hand back their own app, and the flow of real
// runs and chips laid out by their frames.
#include "popover/views/CulpritSentence.h"
#include "popover/views/AppNameChip.h"
#include "popover/views/FlowingText.h"
#include "tests/design/KitFixture.h"

#include <QTest>

namespace velmo::popover {
namespace {

using Kind = CulpritSentence::Segment::Kind;
using Segments = std::vector<CulpritSentence::Segment>;

// One name with its bundle identifier and the singular verb; the verb is passed in whole and ends
// up in the trailing text segment.
CulpritNames one() {
    return {{{QStringLiteral("Safari"), QStringLiteral("org.example.Safari")}},
            QStringLiteral("is")};
}

// Two names, Safari first and Mail second, with the plural verb; the tap test relies on this order
// to tell the chips apart.
CulpritNames two() {
    return {{{QStringLiteral("Safari"), QStringLiteral("org.example.Safari")},
             {QStringLiteral("Mail"), QStringLiteral("org.example.Mail")}},
            QStringLiteral("are")};
}

// Every name the sentence hands to its tap callback is appended to taps in order; taps is declared
// first, so it is built before the sentence whose callback writes to it.
struct CulpritSentenceTest : design::testing::KitFixture {
    std::vector<CulpritName> taps;
    CulpritSentence sentence{kit, [this](const CulpritName& c) { taps.push_back(c); }};

    // A piece's frame in the sentence: its geometry less what it paints beyond it.
    static QRect frameOf(design::KitWidget* w) { return w->geometry().marginsRemoved(w->bleed()); }
};

// App segments carry their index into names while text segments carry 0, so with two() the second
// chip points at names[1]; empty names yield no segments at all.
TEST_F(CulpritSentenceTest, SegmentsForOneAndTwoNames) {
    EXPECT_EQ(
        CulpritSentence::segments(one()),
        (Segments{{Kind::app, "Safari", 0}, {Kind::text, " is using the most right now.", 0}}));
    EXPECT_EQ(CulpritSentence::segments(two()),
              (Segments{{Kind::app, "Safari", 0},
                        {Kind::text, " and ", 0},
                        {Kind::app, "Mail", 1},
                        {Kind::text, " are using the most right now.", 0}}));
    EXPECT_TRUE(CulpritSentence::segments({}).empty());
}

TEST_F(CulpritSentenceTest, EachChipHandsBackItsOwnApp) {
    sentence.setNames(two());
    sentence.resize(sentence.sizeHint());
    sentence.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sentence));
    const auto chips = sentence.chips();
    ASSERT_EQ(chips.size(), 2u);
    // Mail is clicked before Safari, so a chip that reported its position instead of its own name
    // would give the recorded order reversed.
    QTest::mouseClick(chips[1], Qt::LeftButton, {}, chips[1]->rect().center());
    QTest::mouseClick(chips[0], Qt::LeftButton, {}, chips[0]->rect().center());
    EXPECT_EQ(taps, (std::vector<CulpritName>{two().names[1], two().names[0]}));
    EXPECT_EQ(sentence.accessibleName(), "Safari and Mail are using the most right now.");
}

TEST_F(CulpritSentenceTest, OneRowWhenItFitsWithPiecesTouching) {
    sentence.setNames(two());
    const QSize hint = sentence.sizeHint();
    // Forty points wider than the hint leaves spare room on one row, which the centring splits as
    // 20 on each side.
    sentence.resize(hint.width() + 40, sentence.heightForWidth(hint.width() + 40));
    sentence.show();
    const auto& pieces = sentence.pieces();
    ASSERT_EQ(pieces.size(), 4u);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        // A left edge one past the previous right edge means neighbours touch with no gap; equal
        // tops mean all four pieces share the first row.
        EXPECT_EQ(frameOf(pieces[i]).left(), frameOf(pieces[i - 1]).right() + 1) << i;
        EXPECT_EQ(frameOf(pieces[i]).top(), frameOf(pieces[0]).top()) << i;
    }
    // Centred in the frame, which sits inside the bleed.
    const QRect inner = sentence.rect().marginsRemoved(sentence.bleed());
    const int leftGap = frameOf(pieces.front()).left() - inner.left();
    const int rightGap = inner.right() - frameOf(pieces.back()).right();
    EXPECT_NEAR(leftGap, rightGap, 1);
    EXPECT_NEAR(leftGap, 20, 1);
}

TEST_F(CulpritSentenceTest, NarrowSentenceCarriesTheTailToASecondRow) {
    sentence.setNames(two());
    const auto& pieces = sentence.pieces();
    const int tail = frameOf(pieces[3]).width();
    // head is the first row's content, both chip frames without bleed plus the " and " run; with 4
    // points of slack the row holds those three pieces but not the tail as well, so the tail
    // wraps.
    const int head = pieces[0]->sizeHint().shrunkBy(pieces[0]->bleed()).width() +
                     pieces[1]->sizeHint().width() +
                     pieces[2]->sizeHint().shrunkBy(pieces[2]->bleed()).width();
    const QMargins b = sentence.bleed();
    const int width = std::max(head, tail) + 4 + b.left() + b.right();
    sentence.resize(width, sentence.heightForWidth(width));
    sentence.show();
    const QRect first = frameOf(pieces[0]);
    const QRect second = frameOf(pieces[3]);
    EXPECT_EQ(second.top(), first.bottom() + 1 + 2); // 2 points between rows
    const QRect inner = sentence.rect().marginsRemoved(b);
    EXPECT_NEAR(second.center().x(), inner.center().x(), 1);
    // The bleeds, two rows as tall as the first and the 2-point gap between them make the whole
    // height.
    EXPECT_EQ(sentence.height(), b.top() + 2 * first.height() + 2 + b.bottom());
}

TEST_F(CulpritSentenceTest, ANameWiderThanTheRowOverflowsBothSides) {
    // Sixty W characters with an empty bundle id give a chip wider than the 200-point inner width,
    // so it is centred and spills equally past both edges.
    CulpritNames names{{{QString(60, QChar('W')), {}}}, QStringLiteral("is")};
    sentence.setNames(names);
    const QMargins b = sentence.bleed();
    const int width = 200 + b.left() + b.right();
    sentence.resize(width, sentence.heightForWidth(width));
    sentence.show();
    const QRect chip = frameOf(sentence.pieces()[0]);
    const QRect inner = sentence.rect().marginsRemoved(b);
    ASSERT_GT(chip.width(), inner.width());
    EXPECT_NEAR(inner.left() - chip.left(), chip.right() - inner.right(), 1);
}

TEST_F(CulpritSentenceTest, NewNamesRebuildTheChips) {
    sentence.setNames(two());
    // Hover on the first chip must not survive a rebuild: the single chip made for one() starts
    // unhovered.
    sentence.chips()[0]->setHovered(true);
    sentence.setNames(one());
    ASSERT_EQ(sentence.chips().size(), 1u);
    EXPECT_FALSE(sentence.chips()[0]->hovered());
    // One name gives its chip and the trailing text, two pieces; no names leave no pieces.
    EXPECT_EQ(sentence.pieces().size(), 2u);
    sentence.setNames({});
    EXPECT_TRUE(sentence.pieces().empty());
}

TEST_F(CulpritSentenceTest, NamesMayChangeFromTheTapItself) {
    // The callback replaces the names of the very sentence whose chip is being clicked; self is
    // captured by reference and the callback runs only after construction.
    CulpritSentence self(kit, [&](const CulpritName&) { self.setNames(one()); });
    self.setNames(two());
    self.resize(self.sizeHint());
    self.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&self));
    AppNameChip* mail = self.chips()[1];
    QTest::mouseClick(mail, Qt::LeftButton, {}, mail->rect().center());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old chips go
    ASSERT_EQ(self.chips().size(), 1u);
    EXPECT_EQ(self.chips()[0]->name(), "Safari");
}

} // namespace
} // namespace velmo::popover
