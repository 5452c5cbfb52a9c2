#include "tests/windows/crashreport/CrashReportRig.h"
#include "windows/crashreport/CrashReportControls.h"
#include "windows/crashreport/CrashReportTextBox.h"
#include "windows/crashreport/CrashReportView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace velmo::windows {
namespace {

using design::testing::pixelNear;
using testing::report;

// A report as the writer lays it out, long enough to scroll.
std::string writerBody() {
    std::string body = "Velmo crash report\n==================\n\nVersion:    1.0 (1)\n"
                       "Time:       2025-03-04T05:06:07.890Z\nmacOS:      6.1.0\n"
                       "Hardware:   Standard PC (Q35 + ICH9, 2009)\nCrash kind: Signal\n\n"
                       "Summary\n-------\nFatal signal SIGSEGV (11)\n\nStack trace\n-----------\n";
    const char* frames[] = {
        "velmo + 0x8f1c2",           "libc.so.6 + 0x3c050",           "libQt6Core.so.6 + 0x2b1c0",
        "libQt6Core.so.6 + 0x2f7a4", "libQt6Widgets.so.6 + 0x1a9e31", "libQt6Core.so.6 + 0x2d0b8"};
    for (int i = 0; i < 6; ++i) {
        body += "  " + std::to_string(i) + "   " + frames[i] + "\n";
    }
    body += "\nRecent activity (last 20 log lines)\n-----------------------------------\n";
    for (int i = 0; i < 20; ++i) {
        body += "2025-03-04T05:06:0" + std::to_string(i % 10) +
                ".100Z [INFO] Monitor pass: ring 0.41, pressure normal, 312 processes\n";
    }
    return body;
}

struct CrashReportRenders : design::testing::KitFixture {
    testing::FakeCrashReportStore store;

    std::unique_ptr<CrashReportView>
    view(const std::string& summary = "Fatal signal SIGSEGV (11)") {
        auto r = report("2025-03-04T05-06-07.890Z.txt", 0, "0123456789abcdef", summary);
        r.body = writerBody();
        auto v = std::make_unique<CrashReportView>(kit, OnboardingTheme{}, r,
                                                   "Mar 4, 2025, 5:06\u202fAM", store,
                                                   CrashReportView::Actions{});
        v->resize(v->sizeHint());
        return v;
    }

    // The surface far from the wash and anything drawn on it: the bottom-left corner.
    static void expectSurface(const Looks& looks) {
        EXPECT_TRUE(pixelNear(looks.light, 4, 596, 252, 249, 242));
        EXPECT_TRUE(pixelNear(looks.dark, 4, 596, 23, 23, 21));
    }
    // "Send report": tealDeep → teal halfway down, (84.4, 143.0, 139.1), in both looks.
    static void expectSend(const Looks& looks, const ReportButton& b) {
        const QRectF f = QRectF(b.geometry()).marginsRemoved(QMarginsF(b.bleed()));
        const int x = static_cast<int>(f.left() + 3);
        const int y = static_cast<int>(f.center().y());
        EXPECT_TRUE(pixelNear(looks.light, x, y, 84, 143, 139, 3));
        EXPECT_TRUE(pixelNear(looks.dark, x, y, 84, 143, 139, 3));
    }
};

TEST_F(CrashReportRenders, Collapsed) {
    auto v = view();
    settle();
    const auto looks = renderInBothLooks(*v, "crash-report");
    expectSurface(looks);
    expectSend(looks, v->sendButton());
    // "Not this time": white 0.06 over the dark surface, black 0.04 over the light one, at its
    // left end halfway down.
    const QRectF f = QRectF(v->notThisTimeButton().geometry())
                         .marginsRemoved(QMarginsF(v->notThisTimeButton().bleed()));
    const int x = static_cast<int>(f.left() + 3);
    const int y = static_cast<int>(f.center().y());
    EXPECT_TRUE(pixelNear(looks.dark, x, y, 37, 37, 35));     // 23 + 0.06 × 232
    EXPECT_TRUE(pixelNear(looks.light, x, y, 242, 239, 232)); // × 0.96
    // The wash: coral over the top's middle, warmer than the surface in both looks.
    EXPECT_GT(looks.dark.pixelColor(230, 4).red(), 23 + 8);
    EXPECT_GT(looks.light.pixelColor(230, 4).red() - looks.light.pixelColor(230, 4).blue(),
              252 - 242);
}

// Without a support address the last row holds "Not this time" alone: the surface where "Send
// report" would be.
TEST_F(CrashReportRenders, WithoutASupportAddress) {
    store.sendable = false;
    auto v = view();
    settle();
    const auto looks = renderInBothLooks(*v, "crash-report-no-address");
    expectSurface(looks);
    const ReportButton& send = v->sendButton();
    const QRectF f = QRectF(send.geometry()).marginsRemoved(QMarginsF(send.bleed()));
    const int x = static_cast<int>(f.left() + 3);
    const int y = static_cast<int>(f.center().y());
    EXPECT_TRUE(pixelNear(looks.light, x, y, 252, 249, 242));
    EXPECT_TRUE(pixelNear(looks.dark, x, y, 23, 23, 21));
}

TEST_F(CrashReportRenders, ExpandedAndTicked) {
    auto v = view();
    v->toggleFullReport();
    v->checkbox().setChecked(true);
    settle();
    const auto looks = renderInBothLooks(*v, "crash-report-expanded");
    expectSurface(looks);
    expectSend(looks, v->sendButton());
    // The box's fill inside its padding, left of the text, halfway down: black 0.3 over the dark
    // surface, white 0.5 over the light one.
    const QRect box = v->reportBox().geometry();
    const int x = box.left() + 5;
    const int y = box.center().y();
    EXPECT_TRUE(pixelNear(looks.dark, x, y, 16, 16, 15));
    EXPECT_TRUE(pixelNear(looks.light, x, y, 254, 252, 249));
    EXPECT_TRUE(v->reportBox().text().verticalScrollBar()->isVisibleTo(v.get()))
        << "a long report scrolls";
    // The ticked box, above its tick: tealDeep in the light look, teal in the dark one.
    const QRectF check =
        QRectF(v->checkbox().geometry()).marginsRemoved(QMarginsF(v->checkbox().bleed()));
    const int cx = static_cast<int>(check.left() + ReportCheckbox::kBox / 2);
    const int cy = static_cast<int>(check.center().y() - ReportCheckbox::kBox / 2 + 2);
    EXPECT_TRUE(pixelNear(looks.light, cx, cy, 61, 118, 114));
    EXPECT_TRUE(pixelNear(looks.dark, cx, cy, 108, 168, 164));
}

TEST_F(CrashReportRenders, LongSummary) {
    auto v = view("Uncaught exception std::system_error: Resource temporarily unavailable while "
                  "opening the diagnostics log for writing");
    settle();
    renderInBothLooks(*v, "crash-report-long-summary");
    EXPECT_TRUE(v->disclosure().shownSummary().endsWith(QChar(0x2026)));
}

} // namespace
} // namespace velmo::windows
