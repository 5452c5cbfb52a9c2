#include "platform/linux/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

TEST(QtClipboard, PlainTextReplacesWhateverWasCopiedBefore) {
    auto rich = std::make_unique<QMimeData>();
    rich->setHtml("<b>copied earlier</b>");
    rich->setText("copied earlier");
    QGuiApplication::clipboard()->setMimeData(rich.release());

    velmo::platform::QtClipboard clipboard;
    const std::string report = "Summary\n-------\ncaf\xC3\xA9 \xE2\x86\x92 crash\n";
    clipboard.setText(report);

    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_FALSE(now->hasHtml()); // a paste cannot pick the older, richer copy
    EXPECT_EQ(now->text().toStdString(), report);
}

} // namespace
