#include "tests/windows/crashreport/CrashReportRig.h"
#include "windows/common/CompanionWindow.h"
#include "windows/common/ScreenParts.h"
#include "windows/common/TextBlock.h"
#include "windows/crashreport/CrashReportControls.h"
#include "windows/crashreport/CrashReportTextBox.h"
#include "windows/crashreport/CrashReportView.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace velmo::windows {
namespace {

using namespace std::chrono_literals;
using testing::report;

struct CrashReportWindow : testing::CrashReportRig {
    CompanionWindow* window() const { return controller->window(); }
    CrashReportView* view() const { return controller->view(); }
    std::string shown() const {
        return controller->currentReport() ? controller->currentReport()->path : std::string();
    }
    template <class W> void click(W& w) {
        QTest::mouseClick(&w, Qt::LeftButton, {}, w.frameRect().center().toPoint());
    }
    // The controller is idle now and stays idle for good.
    void expectNoMoreOffers() {
        EXPECT_EQ(window(), nullptr);
        sched.advance(10s);
        EXPECT_EQ(window(), nullptr);
    }
};

// Oldest first, each 0.25 s after the last window closed, none after the last; every window a
// fixed 460 × 600 "Velmo" window with the report it was opened for.
TEST_F(CrashReportWindow, ThreeReportsAreSentInTurnEachAQuarterSecondAfterTheLastClosed) {
    store.pending = {report("a.txt", 0), report("b.txt", 1), report("c.txt", 2)};
    controller->showPendingReport();
    for (const std::string name : {"a.txt", "b.txt", "c.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(window(), nullptr);
        EXPECT_TRUE(window()->isVisible());
        EXPECT_EQ(window()->windowTitle(), "Velmo");
        EXPECT_EQ(window()->size(), QSize(460, 600));
        EXPECT_EQ(shown(), name);
        EXPECT_EQ(view()->report().path, name);

        QPointer<CompanionWindow> closing = window();
        click(view()->sendButton());
        EXPECT_EQ(store.calls.back(), "send " + name);
        EXPECT_EQ(window(), nullptr);
        EXPECT_FALSE(controller->currentReport());
        EXPECT_FALSE(closing->isVisible());
        testing::deleteLater();
        EXPECT_TRUE(closing.isNull());

        sched.advance(249ms);
        EXPECT_EQ(window(), nullptr) << "offered before its quarter second";
        sched.advance(1ms);
    }
    expectNoMoreOffers();
    EXPECT_EQ(store.calls, (std::vector<std::string>{"send a.txt", "send b.txt", "send c.txt"}));
}

// The close button disposes of nothing and ends this run's offers; the report stays pending.
TEST_F(CrashReportWindow, TheCloseButtonLeavesTheReportPendingAndOffersNothingMore) {
    store.pending = {report("a.txt", 0), report("b.txt", 1)};
    controller->showPendingReport();
    ASSERT_NE(window(), nullptr);
    window()->close();
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(controller->currentReport());
    expectNoMoreOffers();
    EXPECT_TRUE(store.calls.empty());
    EXPECT_TRUE(store.isPending("a.txt"));
}

// A second call while the window is open brings it forward and keeps the report it shows, even
// when an older report has turned up since.
TEST_F(CrashReportWindow, ASecondShowKeepsTheShownReport) {
    store.pending = {report("b.txt", 1)};
    controller->showPendingReport();
    CompanionWindow* first = window();
    CrashReportView* firstView = view();
    ASSERT_NE(first, nullptr);
    store.pending.insert(store.pending.begin(), report("a.txt", 0));
    controller->showPendingReport();
    EXPECT_EQ(window(), first);
    EXPECT_EQ(view(), firstView);
    EXPECT_EQ(shown(), "b.txt");
    EXPECT_TRUE(first->isVisible());
}

// Ticked, "Not this time" (Escape here) suppresses the signature before filing the report as
// dismissed; the next offer skips every report of that kind.
TEST_F(CrashReportWindow, TheCheckboxAndEscapeSuppressThenDismiss) {
    store.pending = {report("a.txt", 0, "aaaaaaaaaaaaaaaa"), report("b.txt", 1, "aaaaaaaaaaaaaaaa"),
                     report("c.txt", 2, "cccccccccccccccc")};
    controller->showPendingReport();
    ASSERT_NE(view(), nullptr);
    EXPECT_FALSE(view()->suppressFutureCrashes());
    click(view()->checkbox());
    EXPECT_TRUE(view()->suppressFutureCrashes());
    QTest::keyClick(view(), Qt::Key_Escape);
    EXPECT_EQ(store.calls,
              (std::vector<std::string>{"suppress aaaaaaaaaaaaaaaa", "archive a.txt dismissed"}));
    sched.advance(250ms);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(shown(), "c.txt");
    EXPECT_FALSE(view()->suppressFutureCrashes()) << "a new window starts unticked";
    EXPECT_TRUE(store.isPending("b.txt")) << "suppressed reports stay where they are";
}

// The keys, from the view and from the report's text (which takes the focus when clicked): Return
// sends, Escape dismisses; unticked, nothing is suppressed.
TEST_F(CrashReportWindow, ReturnSendsAndEscapeDismissesWhereverTheFocusIs) {
    struct Case {
        Qt::Key key;
        bool fromText;
        std::string call;
    };
    for (const Case& c :
         {Case{Qt::Key_Return, false, "send a.txt"}, Case{Qt::Key_Enter, false, "send a.txt"},
          Case{Qt::Key_Escape, false, "archive a.txt dismissed"},
          Case{Qt::Key_Return, true, "send a.txt"},
          Case{Qt::Key_Escape, true, "archive a.txt dismissed"}}) {
        SCOPED_TRACE(c.call + (c.fromText ? " from the text" : ""));
        store.calls.clear();
        store.movesFail = true; // keeps the report for the next case
        controller = std::make_unique<CrashReportWindowController>(
            CrashReportWindowController::Dependencies{kit, sched, store, "en_US", "UTC"});
        store.pending = {report("a.txt")};
        controller->showPendingReport();
        ASSERT_NE(view(), nullptr);
        // Not a control: Return would press that one instead.
        EXPECT_EQ(window()->focusWidget(), view());
        QWidget* target = view();
        if (c.fromText) {
            view()->toggleFullReport();
            settle();
            target = &view()->reportBox().text();
        }
        QTest::keyClick(target, c.key);
        EXPECT_EQ(store.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(window(), nullptr);
    }
}

// A build without a support address still offers the report: to read and copy, and to file away
// with "Not this time". No "Send report", and Return, with nothing to send, does nothing.
TEST_F(CrashReportWindow, WithoutASupportAddressTheReportIsShownToKeepButNotSent) {
    store.sendable = false;
    store.pending = {report("a.txt")};
    controller->showPendingReport();
    ASSERT_NE(view(), nullptr);
    EXPECT_FALSE(view()->offersSending());
    EXPECT_FALSE(view()->sendButton().isVisibleTo(window()));
    EXPECT_TRUE(view()->notThisTimeButton().isVisibleTo(window()));
    EXPECT_FALSE(window()->hasDefaultAction());
    EXPECT_EQ(view()->message().text().toStdString(),
              "Velmo ran into an error and quit unexpectedly on Mar 4, 2025, 5:06\u202fAM. You "
              "can look through the details and copy them, or dismiss this and carry on.");

    QTest::keyClick(view(), Qt::Key_Return);
    view()->send();
    EXPECT_TRUE(store.calls.empty());
    ASSERT_NE(window(), nullptr);

    view()->toggleFullReport();
    settle();
    QPlainTextEdit& text = view()->reportBox().text();
    EXPECT_TRUE(text.isVisibleTo(window()));
    EXPECT_TRUE(text.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_EQ(text.toPlainText().toStdString(), report("a.txt").body);

    click(view()->notThisTimeButton());
    EXPECT_EQ(store.calls, std::vector<std::string>{"archive a.txt dismissed"});
    expectNoMoreOffers();
}

// A report whose move fails stays pending but is not offered again in this run: one window per
// report, and one mail per Send.
TEST_F(CrashReportWindow, FailingMovesGiveOneWindowPerReport) {
    store.movesFail = true;
    store.pending = {report("a.txt", 0), report("b.txt", 1)};
    controller->showPendingReport();
    click(view()->sendButton());
    sched.advance(250ms);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(shown(), "b.txt");
    click(view()->notThisTimeButton());
    expectNoMoreOffers();
    controller->showPendingReport();
    EXPECT_EQ(window(), nullptr) << "the shell's own call offers neither again";
    EXPECT_EQ(store.calls, (std::vector<std::string>{"send a.txt", "archive b.txt dismissed"}));
    EXPECT_TRUE(store.isPending("a.txt"));
    EXPECT_TRUE(store.isPending("b.txt"));
}

TEST_F(CrashReportWindow, NoPendingReportShowsNothing) {
    controller->showPendingReport();
    EXPECT_EQ(window(), nullptr);
    store.pending = {report("a.txt", 0, "aaaaaaaaaaaaaaaa")};
    store.suppressed = {"aaaaaaaaaaaaaaaa"};
    controller->showPendingReport();
    EXPECT_EQ(window(), nullptr);
}

// The re-offer runs under the controller's lifetime: a controller gone before it is due leaves
// nothing behind to run.
TEST_F(CrashReportWindow, AControllerGoneBeforeTheReofferLeavesNothingToRun) {
    store.pending = {report("a.txt", 0), report("b.txt", 1)};
    controller->showPendingReport();
    click(view()->sendButton());
    controller.reset();
    testing::deleteLater();
    sched.advance(1s);
    EXPECT_EQ(store.calls, std::vector<std::string>{"send a.txt"});
}

// The message names the crash's time in the medium date and short time of the locale, here en_US
// in UTC, with ICU's narrow space before "AM".
TEST_F(CrashReportWindow, TheMessageTellsWhenVelmoCrashed) {
    store.pending = {report("a.txt")};
    controller->showPendingReport();
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->message().text().toStdString(),
              "Velmo ran into an error and quit unexpectedly on Mar 4, 2025, 5:06\u202fAM. You "
              "can send the details to Morlen so he can fix it, or dismiss this and carry on.");
}

// The disclosure: collapsed at first; a press shows the box, fading in over 0.18 s, with "Hide
// report" and the down chevron; a second press fades it out and hides it.
TEST_F(CrashReportWindow, TheDisclosureShowsAndHidesTheReportText) {
    store.pending = {report("a.txt")};
    controller->showPendingReport();
    CrashReportView& v = *view();
    ReportDisclosure& d = v.disclosure();
    EXPECT_FALSE(v.showsFullReport());
    EXPECT_FALSE(v.reportBox().isVisibleTo(&v));
    EXPECT_EQ(d.label(), "View report");
    EXPECT_STREQ(d.chevron(), "chevron.right");
    EXPECT_EQ(d.accessibleName(), "View crash report");
    EXPECT_EQ(d.accessibleValue(), "Fatal signal SIGSEGV (11). Currently collapsed");
    EXPECT_EQ(d.accessibleHint(), "Expands the full crash report text");

    click(d);
    EXPECT_TRUE(v.showsFullReport());
    EXPECT_EQ(d.label(), "Hide report");
    EXPECT_STREQ(d.chevron(), "chevron.down");
    EXPECT_EQ(d.accessibleName(), "Hide crash report");
    EXPECT_EQ(d.accessibleValue(), "Fatal signal SIGSEGV (11). Currently expanded");
    EXPECT_EQ(d.accessibleHint(), "Collapses the report detail");
    EXPECT_TRUE(v.reportBox().isVisibleTo(&v));
    sched.advance(90ms);
    EXPECT_GT(v.reportBoxOpacity(), 0.2);
    EXPECT_LT(v.reportBoxOpacity(), 0.8);
    sched.advance(100ms);
    EXPECT_FALSE(v.fading());
    EXPECT_DOUBLE_EQ(v.reportBoxOpacity(), 1);
    EXPECT_EQ(v.reportBox().text().toPlainText().toStdString(), v.report().body);

    click(d);
    EXPECT_EQ(d.label(), "View report");
    EXPECT_TRUE(v.reportBox().isVisibleTo(&v)) << "it fades out first";
    sched.advance(200ms);
    EXPECT_FALSE(v.reportBox().isVisibleTo(&v));
}

// The report text is read-only and selectable, in the system's fixed-width face, wrapped; its
// box keeps one height whatever the report's length, and the checkbox and buttons keep their
// places inside the window, at least 16 below the box.
TEST_F(CrashReportWindow, TheReportBoxKeepsItsHeightAndTheButtonsStayInside) {
    std::vector<int> heights;
    for (int lines : {1, 400}) {
        SCOPED_TRACE(lines);
        auto r = report("a.txt");
        for (int i = 0; i < lines; ++i) {
            r.body += "  " + std::to_string(i) + "   libQt6Core.so.6 + 0x2b1c0\n";
        }
        store.pending = {r};
        controller = std::make_unique<CrashReportWindowController>(
            CrashReportWindowController::Dependencies{kit, sched, store, "en_US", "UTC"});
        controller->showPendingReport();
        CrashReportView& v = *view();
        v.toggleFullReport();
        settle();
        const QRect box = v.reportBox().geometry();
        heights.push_back(box.height());
        EXPECT_GE(box.top(), v.disclosure().geometry().bottom() - 3 + 8);
        const QRectF check = v.checkbox().geometry().marginsRemoved(v.checkbox().bleed());
        EXPECT_GE(check.top() - (box.bottom() + 1), CrashReportView::kMinSpacer);
        const QRectF send = v.sendButton().geometry().marginsRemoved(v.sendButton().bleed());
        EXPECT_NEAR(v.height() - (send.bottom() + 1), 28, 1);
        EXPECT_NEAR(v.width() - (send.right() + 1), 28, 1);

        const QPlainTextEdit& text = v.reportBox().text();
        EXPECT_TRUE(text.isReadOnly());
        EXPECT_TRUE(text.textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_TRUE(text.textInteractionFlags() & Qt::TextSelectableByKeyboard);
        EXPECT_TRUE(QFontInfo(text.font()).fixedPitch());
        EXPECT_EQ(text.lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_EQ(text.accessibleName(), "Crash report contents");
    }
    EXPECT_EQ(heights[0], heights[1]);
    EXPECT_GE(heights[0], 150);
    EXPECT_LE(heights[0], CrashReportTextBox::kHeight);
}

// A summary too long for the row shows on one line, cut at its end.
TEST_F(CrashReportWindow, ALongSummaryIsCutAtItsEnd) {
    const std::string longSummary =
        "Uncaught exception std::runtime_error: " + std::string(300, 'x') + " the end";
    store.pending = {report("a.txt", 0, "0123456789abcdef", longSummary)};
    controller->showPendingReport();
    const ReportDisclosure& d = view()->disclosure();
    const QString shown = d.shownSummary();
    EXPECT_TRUE(shown.startsWith("Uncaught exception")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_FALSE(shown.contains("the end"));
    EXPECT_EQ(d.summary().toStdString(), longSummary);
}

// What assistive technologies read on the buttons and the checkbox.
TEST_F(CrashReportWindow, ButtonsAndCheckboxCarryTheirAccessibleTexts) {
    store.pending = {report("a.txt")};
    controller->showPendingReport();
    CrashReportView& v = *view();
    EXPECT_EQ(v.sendButton().accessibleName(), "Send crash report");
    EXPECT_EQ(v.sendButton().accessibleHint(), "Opens your email client with the report attached");
    EXPECT_EQ(v.notThisTimeButton().accessibleName(), "Not this time");
    EXPECT_EQ(v.checkbox().accessibleName(), "Don't ask me about this kind of crash again");
    EXPECT_EQ(v.checkbox().accessibleChecked(), std::optional<bool>(false));
    EXPECT_EQ(v.title().accessibleRole(), QAccessible::Heading);
    EXPECT_EQ(v.title().accessibleName(), "Velmo crashed last time");
}

} // namespace
} // namespace velmo::windows
