// Rows in each state, the card keyed by id, the callout's place and the confirmation flow.
#include "startup/views/StartupAppsCard.h"
#include "tests/startup/views/StartupViewsFixture.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

namespace velmo::startup {
namespace {

using namespace std::chrono_literals;
using testing::StartupViewsFixture;

// Each card is built on the fixture's context, sized to its own height at 560 wide and shown, so
// geometry and visibility checks see a real layout.
struct CardTest : StartupViewsFixture {
    std::unique_ptr<StartupAppsCard> card(std::vector<StartupItem> items, bool flagged = false) {
        auto c = std::make_unique<StartupAppsCard>(context, std::move(items), flagged);
        c->resize(560, c->heightForWidth(560));
        c->show();
        return c;
    }
    // Collects each tag's shown text in the order the row's text column holds the tags, so the
    // order itself is part of what the tests compare.
    static std::vector<QString> tagTexts(const StartupAppRow& row) {
        std::vector<QString> out;
        for (const auto* tag : row.text().tags()) {
            out.push_back(tag->style().text);
        }
        return out;
    }
    // A RowActionButton is clicked at the centre of its frameRect, the same point RowWidgetsTest's
    // centre helper uses; any other widget is clicked at the centre of its rect.
    static void click(QWidget& w) {
        auto* b = dynamic_cast<RowActionButton*>(&w);
        QTest::mouseClick(&w, Qt::LeftButton, {},
                          b ? b->frameRect().center().toPoint() : w.rect().center());
    }
};

// Five rows in card order: a running heavy app, an idle one, a managed one, a disabled new heavy
// one and a disabled new leftover; row i is checked against expect[i].
TEST_F(CardTest, EachStateOffersItsButtonsAndTags) {
    StartupItem running = heavy("zoom");
    StartupItem idle = item("idle");
    StartupItem managed = item("managed");
    // With no plist URL the row counts as managed by the system: its primary button's tooltip and
    // hint point to System Settings, as checked below.
    managed.plistURL.reset();
    StartupItem paused = heavy("paused");
    paused.isEnabled = false;
    paused.isNewSinceLastVisit = true;
    StartupItem gone = leftover("gone");
    gone.isNewSinceLastVisit = true;
    gone.isEnabled = false;

    auto c = card({running, idle, managed, paused, gone});
    settle();
    const auto rows = c->rows();
    ASSERT_EQ(rows.size(), 5u);

    struct Expect {
        const char* primary;
        std::optional<bool> quitActive; // none: no Quit
        std::vector<QString> tags;
        double opacity;
    };
    // The leftover shows only LEFTOVER although it is also new and disabled; both disabled rows
    // are dimmed to 0.62, and only the leftover has no Quit button at all.
    const Expect expect[] = {
        {"Disable zoom", true, {}, 1.0},
        {"Disable idle", false, {}, 1.0},
        {"Disable managed", false, {}, 1.0},
        {"Enable paused", false, {"NEW", "DISABLED"}, 0.62},
        {"Remove gone", std::nullopt, {"LEFTOVER"}, 0.62},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]->item().id);
        EXPECT_EQ(rows[i]->primaryButton().accessibleName(), QString::fromUtf8(expect[i].primary));
        // Presence is asserted before isActive is read, so a missing Quit fails this row instead
        // of dereferencing null.
        ASSERT_EQ(rows[i]->quitButton() != nullptr, expect[i].quitActive.has_value());
        if (expect[i].quitActive) {
            EXPECT_EQ(rows[i]->quitButton()->isActive(), *expect[i].quitActive);
        }
        EXPECT_EQ(tagTexts(*rows[i]), expect[i].tags);
        EXPECT_NEAR(rows[i]->rowOpacity(), expect[i].opacity, 1e-9);
    }
    EXPECT_EQ(rows[2]->primaryButton().toolTip(),
              QStringLiteral("Managed by the system. Click to open System Settings."));
    EXPECT_EQ(rows[2]->primaryButton().accessibleHint(),
              QStringLiteral("Opens System Settings, where you can turn this off."));
    EXPECT_EQ(
        rows[0]->primaryButton().toolTip(),
        QStringLiteral("Stop this app from launching at login. You can re-enable it any time."));
    EXPECT_EQ(rows[1]->quitButton()->accessibleValue(),
              QStringLiteral("unavailable, app is not running"));
    EXPECT_TRUE(rows[1]->quitButton()->accessibleHint().isEmpty());
    EXPECT_DOUBLE_EQ(rows[4]->iconOpacity(), 0.55);
    EXPECT_DOUBLE_EQ(rows[0]->iconOpacity(), 1.0);
    EXPECT_FALSE(clock.running()); // nothing moves at rest
}

// Hairlines sit only in the gaps between visible rows: n visible rows give n - 1, and a single row
// or none gives zero.
TEST_F(CardTest, HairlinesOnlyBetweenRows) {
    auto c = card({item("a")});
    EXPECT_EQ(c->hairlineCount(), 0);
    c->setItems({item("a"), item("b"), item("c")});
    EXPECT_EQ(c->hairlineCount(), 2);
    // Filtered out by a search: hidden, and no hairline for it; shown again, the same row.
    StartupAppRow* b = c->row("b");
    // The predicate keeps the items it returns true for; b's row is hidden, not deleted, so the
    // same pointer is found again once the filter is gone.
    c->setItems({item("a"), item("b"), item("c")},
                [](const StartupItem& i) { return i.id != "b"; });
    EXPECT_EQ(c->rows().size(), 2u);
    EXPECT_EQ(c->hairlineCount(), 1);
    EXPECT_FALSE(b->isVisible());
    c->setItems({item("a"), item("b"), item("c")});
    EXPECT_EQ(c->row("b"), b);
    EXPECT_EQ(c->hairlineCount(), 2);
    c->setItems({item("c")});
    EXPECT_EQ(c->hairlineCount(), 0);
    c->setItems({});
    EXPECT_TRUE(c->rows().empty());
    EXPECT_EQ(c->hairlineCount(), 0);
}

// A row lives while its id stays listed: reordering and changed fields reuse it and keep a waiting
// question, but leaving the list and coming back builds a new one.
TEST_F(CardTest, RowsAreKeyedByIdAndUpdatedInPlace) {
    StartupItem a = item("a");
    a.requiresConfirmation = true;
    auto c = card({a, item("b")});
    StartupAppRow* rowA = c->row("a");
    c->row("a")->requestDisable(); // a question waits on row a
    ASSERT_TRUE(rowA->pendingConfirmation().has_value());

    a.isEnabled = false;
    c->setItems({item("new"), item("b"), a});
    ASSERT_EQ(c->rows().size(), 3u);
    EXPECT_EQ(c->rows()[2], rowA); // same row, moved and updated
    EXPECT_EQ(c->rows()[0]->item().id, "new");
    EXPECT_TRUE(rowA->pendingConfirmation().has_value());
    EXPECT_EQ(rowA->primaryButton().accessibleName(), QStringLiteral("Enable a"));
    sched.advance(90ms); // the dimming eases in and out over 0.18 s
    // At 90 ms, half of the 0.18 s ease, a symmetric curve is half way from 1.0 to 0.62: 1.0 -
    // 0.38 / 2 = 0.81.
    EXPECT_NEAR(rowA->rowOpacity(), 0.81, 0.01);
    settle();
    EXPECT_NEAR(rowA->rowOpacity(), 0.62, 1e-9);

    // A row that leaves its card and comes back starts afresh.
    c->setItems({item("b")});
    // Between these two calls a's row left the card, so the row found now is a fresh one with no
    // question waiting.
    c->setItems({item("b"), a});
    EXPECT_FALSE(c->row("a")->pendingConfirmation().has_value());
}

TEST_F(CardTest, CalloutOnlyInEnabledRowsOfTheFlaggedCard) {
    StartupItem paused = heavy("paused");
    paused.isEnabled = false;
    StartupItem heavyLeftover = leftover("gone");
    heavyLeftover.footprint = StartupItem::Footprint::heavy;
    // The flag is per card, and within the flagged card only enabled rows show the note: a paused
    // heavy row and a heavy leftover show none.
    auto flagged = card({heavy("docker"), paused, heavyLeftover}, true);
    auto other = card({heavy("docker2"), item("light")}, false);
    EXPECT_TRUE(flagged->row("docker")->showsCallout());
    EXPECT_FALSE(flagged->row("paused")->showsCallout());
    EXPECT_FALSE(flagged->row("gone")->showsCallout());
    for (auto* row : other->rows()) {
        EXPECT_FALSE(row->showsCallout());
    }
    // Indented 48 points under the top line.
    StartupAppRow* row = flagged->row("docker");
    ASSERT_NE(row->callout(), nullptr);
    EXPECT_EQ(row->callout()->x(), static_cast<int>(StartupAppRow::kPadH + 48));
    // The note must not start above the text column's last pixel row, so it never overlaps the
    // text.
    EXPECT_GT(row->callout()->y(), row->text().geometry().bottom() - 1);

    // Paused from its Disable button: the note folds away and is gone.
    StartupItem docker = heavy("docker");
    docker.isEnabled = false;
    // Disabling docker through setItems hides the note at once; after settle the fold has finished
    // and no StartupCalloutView remains among the row's children.
    flagged->setItems({docker, paused, heavyLeftover});
    EXPECT_FALSE(row->showsCallout());
    settle();
    // (findChildren would take any widget here: the views declare no meta-object of their own.)
    const auto children = row->findChildren<QWidget*>();
    EXPECT_TRUE(std::none_of(children.begin(), children.end(), [](QWidget* w) {
        return dynamic_cast<StartupCalloutView*>(w) != nullptr;
    }));
}

// Keep it on folds the note without any service call. A republish with fresh figures for the same
// row must not bring it back: shownFraction stays 0 and calls stays empty.
TEST_F(CardTest, KeepItOnStaysHiddenAcrossARepublish) {
    StartupItem docker = heavy("docker");
    auto c = card({docker}, true);
    StartupAppRow* row = c->row("docker");
    const int before = row->heightForWidth(560);
    QTest::mouseClick(&row->callout()->keepButton(), Qt::LeftButton);
    settle();
    EXPECT_LT(row->heightForWidth(560), before);

    docker.cpuPercent = 30; // a rescan's fresh figures
    c->setItems({docker});
    settle();
    ASSERT_EQ(c->row("docker"), row);
    EXPECT_EQ(row->callout()->shownFraction(), 0);
    EXPECT_TRUE(row->callout()->hiddenAfterAction());
    EXPECT_TRUE(calls.empty());
}

TEST_F(CardTest, PauseItPausesWithUndoAndTheNoteLeavesWithTheRowsChange) {
    StartupItem docker = heavy("docker");
    auto c = card({docker}, true);
    StartupAppRow* row = c->row("docker");
    QTest::mouseClick(&row->callout()->pauseButton(), Qt::LeftButton);
    // For an enabled heavy item, Pause it calls the service straight away, without a question.
    EXPECT_EQ(calls, std::vector<std::string>{"disable docker"});

    docker.isEnabled = false; // the service's optimistic change comes back
    c->setItems({docker});
    EXPECT_FALSE(row->showsCallout());
    settle();
    EXPECT_EQ(row->callout(), nullptr);
    // Once folded, the row is as tall as a row that never had the note.
    auto plain = card({docker}, false);
    // Compared with a card that is not flagged: the folded note leaves no height behind.
    EXPECT_EQ(row->heightForWidth(560), plain->row("docker")->heightForWidth(560));
    // Paused and back: a new note.
    docker.isEnabled = true;
    c->setItems({docker});
    ASSERT_TRUE(row->showsCallout());
    // Re-enabling builds a new callout, so the old one's hidden-after-action state does not carry
    // over.
    EXPECT_FALSE(row->callout()->hiddenAfterAction());
}

// Counts the paints of a widget and of everything in it.
struct PaintCounter : QObject {
    int paints = 0;
    // Filters go only on the widgets that exist now; children created later are not counted.
    explicit PaintCounter(QWidget& w) {
        w.installEventFilter(this);
        for (auto* child : w.findChildren<QWidget*>()) {
            child->installEventFilter(this);
        }
    }
    bool eventFilter(QObject*, QEvent* e) override {
        // The bool adds 1 for each Paint event; returning false passes every event on, so counting
        // changes nothing the widget sees.
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// Lets layout requests travel up the widgets and the repaints they cause happen.
void pumpEvents() {
    // Each pass delivers posted events and then pending ones; four passes cover events posted
    // during an earlier pass, such as a layout request that posts another one higher up.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A card at the top of a column, as the screen holds it: it takes the height it asks for.
struct HostedCard {
    QWidget host;
    StartupAppsCard* card;
    HostedCard(StartupRowContext& context, std::vector<StartupItem> items) {
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        card = new StartupAppsCard(context, std::move(items), false);
        column->addWidget(card);
        // The stretch takes the rest of the 800-pixel column, so the card's height is its own
        // heightForWidth rather than a share of the host.
        column->addStretch(1);
        host.resize(560, 800);
        host.show();
        pumpEvents();
    }
};

TEST_F(CardTest, ARemovedRowFadesWhileTheRowsBelowCloseTheGap) {
    HostedCard hosted(context, {item("a"), leftover("b"), item("c")});
    StartupAppsCard* c = hosted.card;
    settle();
    pumpEvents();
    const QPointer<StartupAppRow> b = c->row("b");
    StartupAppRow* rowC = c->row("c");
    const int fullHeight = c->heightForWidth(560);
    const int cTop = rowC->y();
    int finalHeight = 0;
    int finalCTop = 0;
    {
        // The end state is measured on a separate card built without b, so the midway checks can
        // place the animation between two real layouts.
        HostedCard without(context, {item("a"), item("c")});
        finalHeight = without.card->heightForWidth(560);
        finalCTop = without.card->row("c")->y();
    }
    // Without this gap the in-between checks on c's position could not show any movement.
    ASSERT_LT(finalCTop, cTop);

    click(b->primaryButton());
    EXPECT_EQ(calls, std::vector<std::string>{"remove b"});
    c->setItems({item("a"), item("c")}); // the service's change comes back
    EXPECT_EQ(c->rows().size(), 2u);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isVisible()) << "still there as the animation starts";
    EXPECT_NEAR(b->rowOpacity(), 1.0, 1e-9);
    // As the animation starts, the card keeps its full height, because b still holds its space
    // though it is no longer in rows().
    EXPECT_EQ(c->heightForWidth(560), fullHeight);

    // Half-way through the 0.22-second ease-out most of it has gone.
    sched.advance(110ms);
    pumpEvents();
    ASSERT_TRUE(b);
    // With an ease-out, opacity after half the time is well below 0.5, and the heights and c's top
    // sit strictly between the start and end values.
    EXPECT_GT(b->rowOpacity(), 0.1);
    EXPECT_LT(b->rowOpacity(), 0.5);
    EXPECT_LT(c->heightForWidth(560), fullHeight);
    EXPECT_GT(c->heightForWidth(560), finalHeight);
    EXPECT_LT(rowC->y(), cTop);
    EXPECT_GT(rowC->y(), finalCTop);

    // 110 + 150 = 260 ms passes the 0.22 s end; runPending fires what the finish scheduled, and
    // the deferred delete then destroys b, which the QPointer reports as null.
    sched.advance(150ms);
    sched.runPending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pumpEvents();
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(c->heightForWidth(560), finalHeight);
    EXPECT_EQ(rowC->y(), finalCTop);
    EXPECT_EQ(c->hairlineCount(), 1);

    // At rest nothing moves and nothing paints.
    EXPECT_FALSE(clock.running());
    // The counter is made after the animation ends, so any paint during these sixty 50 ms steps (3
    // s in all) would mean something still redraws at rest.
    PaintCounter counter(hosted.host);
    for (int i = 0; i < 60; ++i) {
        sched.advance(50ms);
        pumpEvents();
    }
    EXPECT_EQ(counter.paints, 0);
}

TEST_F(CardTest, OnlyARowWhoseRemovalWasAskedLeavesSlowly) {
    auto c = card({item("a"), leftover("b"), item("c")});
    const QPointer<StartupAppRow> a = c->row("a");
    const QPointer<StartupAppRow> b = c->row("b");
    // Filtered out by a search, or gone in a rescan: at once.
    c->setItems({leftover("b"), item("c")});
    // Either deletion or hiding passes; the point is that a row dropped without a removal request
    // does not stay visible while it fades.
    EXPECT_TRUE(a.isNull() || !a->isVisible());
    // Asked to go but still listed (the removal changed nothing): it stays, and a later change
    // drops it at once.
    b->requestRemove();
    c->setItems({leftover("b"), item("c")});
    EXPECT_EQ(c->row("b"), b.data());
    c->setItems({item("c")});
    EXPECT_TRUE(b.isNull() || !b->isVisible());
}

TEST_F(CardTest, ConfirmationFlow) {
    StartupItem box = item("box");
    box.requiresConfirmation = true;
    box.runningAppBundleID = "box";
    auto c = card({box});
    StartupAppRow* row = c->row("box");

    click(row->primaryButton()); // Disable
    ASSERT_EQ(presenter.questions.size(), 1u);
    const RowConfirmation& q = presenter.questions.back().confirmation;
    EXPECT_EQ(q.title, QStringLiteral("Disable box?"));
    EXPECT_EQ(q.actionLabel, QStringLiteral("Disable"));
    EXPECT_EQ(q.message, QStringLiteral("This app might be doing something important. You can "
                                        "turn it back on any time."));
    // Answering no calls nothing and clears the waiting question, so a second click can ask again.
    presenter.answer(false);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(row->pendingConfirmation().has_value());

    click(row->primaryButton());
    presenter.answer(true);
    EXPECT_EQ(calls, std::vector<std::string>{"disable box"});
    EXPECT_FALSE(row->pendingConfirmation().has_value());

    // Quit asks too; a newer question replaces an older one, whose answer then does nothing.
    click(*row->quitButton());
    // Called directly while the Quit question still waits, so this Remove question replaces it.
    row->requestRemove();
    ASSERT_EQ(presenter.questions.size(), 2u);
    EXPECT_EQ(row->pendingConfirmation()->title, QStringLiteral("Remove box?"));
    presenter.answer(true); // Remove
    presenter.answer(true); // the replaced Quit
    EXPECT_EQ(calls, (std::vector<std::string>{"disable box", "remove box"}));
}

TEST_F(CardTest, WithoutConfirmationRequestsGoStraightThrough) {
    StartupItem zoom = heavy("zoom");
    StartupItem paused = item("paused");
    paused.isEnabled = false;
    paused.requiresConfirmation = true; // enabling never asks
    auto c = card({zoom, paused, leftover("gone")});
    click(c->row("zoom")->primaryButton());
    click(*c->row("zoom")->quitButton());
    click(c->row("paused")->primaryButton());
    click(*c->row("paused")->quitButton()); // inactive
    click(c->row("gone")->primaryButton());
    // zoom and gone have no confirmation flag, paused's flag applies only to disabling, and the
    // inactive Quit adds nothing, so four calls come in click order.
    EXPECT_TRUE(presenter.questions.empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"disable zoom", "quit zoom", "enable paused",
                                               "remove gone"}));
}

TEST_F(CardTest, TheTextColumnIsOneSpokenElement) {
    StartupItem i = item("acme");
    i.isNewSinceLastVisit = true;
    i.isEnabled = false;
    auto c = card({i});
    auto* a = QAccessible::queryAccessibleInterface(&c->row("acme")->text());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->childCount(), 0);
    // The parts are joined with ". ", which is why the description's own full stop ends up
    // followed by a second one.
    EXPECT_EQ(a->text(QAccessible::Name),
              QStringLiteral("acme. new since your last visit. disabled. Stays ready in the "
                             "background so messages come through right away.. Disabled, Hidden "
                             "install, 3 days old, by Acme"));
}

TEST_F(CardTest, DescriptionWrapsInFullAndTheRowGrows) {
    StartupItem i = item("acme");
    i.description =
        QString(QStringLiteral("A long description that keeps going. ")).repeated(6).toStdString();
    auto c = card({i});
    StartupAppRow* row = c->row("acme");
    // The row is resized first so the text column lays out at 320 wide and reports its line count
    // at that width.
    row->resize(320, row->heightForWidth(320));
    const int lines = row->text().descriptionLineCount();
    EXPECT_GE(lines, 4);
    // A wider row wraps the same text onto fewer lines, so it is shorter.
    EXPECT_GT(row->heightForWidth(320), row->heightForWidth(900));
}

TEST_F(CardTest, TheMessageBoxAsksOverItsRowAndAnswersOnce) {
    MessageBoxConfirmationPresenter boxes;
    QWidget owner;
    owner.show();
    std::vector<bool> answers;
    const RowConfirmation question{QUuid::createUuid(), QStringLiteral("Remove box?"),
                                   QStringLiteral("Why it matters."), QStringLiteral("Remove"),
                                   [] {}};
    // ask returns the last visible QMessageBox under the owner, so only the box just presented
    // counts.
    const auto ask = [&] {
        boxes.present(owner, question, [&](bool yes) { answers.push_back(yes); });
        QMessageBox* box = nullptr;
        for (auto* b : owner.findChildren<QMessageBox*>()) {
            if (b->isVisible()) {
                box = b;
            }
        }
        return box;
    };

    QMessageBox* box = ask();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Remove box?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Why it matters."));
    QAbstractButton* cancel = box->button(QMessageBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    // Cancel is both the escape and the default button, so Escape and Return both decline;
    // removing needs the destructive button itself.
    EXPECT_EQ(box->escapeButton(), cancel);
    EXPECT_EQ(box->defaultButton(), cancel);
    QAbstractButton* remove = nullptr;
    for (auto* b : box->buttons()) {
        if (box->buttonRole(b) == QMessageBox::DestructiveRole) {
            remove = b;
        }
    }
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("Remove"));
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(answers, std::vector<bool>{true});
    // Deletes the answered box now, so that at the end no QMessageBox is left under the owner.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    box = ask();
    ASSERT_NE(box, nullptr);
    // Escape presses the escape button, Cancel, which answers false.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(owner.findChildren<QMessageBox*>().isEmpty());
}

} // namespace
} // namespace velmo::startup
