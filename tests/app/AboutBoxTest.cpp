#include "app/AboutBox.h"
#include "design/Icons.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

using namespace velmo;

namespace {

struct AboutBoxTest : ::testing::Test {
    void SetUp() override { QApplication::setWindowIcon(design::IconBook::appIcon()); }
    app::AboutBox about{"1.0.0", "7"};

    QLabel* label(const char* name) const { return about.current()->findChild<QLabel*>(name); }
};

// As desktop apps' About boxes are: the app's own icon over its name and version, titled "About
// Velmo" with room for the whole title (the message box it replaces was 165 pixels wide, too
// narrow for a title bar to show more than "Abo…mo"), and nothing to minimise or maximise.
TEST_F(AboutBoxTest, ShowsTheAppsIconNameAndVersionUnderItsWholeTitle) {
    about.show();
    QDialog* box = about.current();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), "About Velmo");
    EXPECT_EQ(box->width(), 320);
    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    ASSERT_NE(label("name"), nullptr);
    EXPECT_EQ(label("name")->text(), "Velmo");
    EXPECT_TRUE(label("name")->font().bold());
    ASSERT_NE(label("version"), nullptr);
    EXPECT_EQ(label("version")->text(), "v1.0.0 (build 7)");
    for (QLabel* text : {label("name"), label("version")}) {
        EXPECT_LE(text->sizeHint().width(), text->width()) << text->text().toStdString();
        EXPECT_TRUE(box->rect().contains(text->geometry()));
    }

    // The icon: 64 pixels of the app's drawing, opaque at its middle, clear in its corner.
    ASSERT_NE(label("icon"), nullptr);
    const QImage icon = label("icon")->pixmap().toImage();
    ASSERT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(icon.pixel(32, 32)), 255);
    EXPECT_EQ(qAlpha(icon.pixel(2, 2)), 0);
    QDir().mkpath(VELMO_RENDER_DIR);
    box->grab().save(QStringLiteral(VELMO_RENDER_DIR "/about-box.png"));
}

// Asked for again, the box on screen comes forward, restored if the user minimised it.
TEST_F(AboutBoxTest, ASecondAskBringsTheSameBoxBack) {
    about.show();
    QDialog* box = about.current();
    ASSERT_NE(box, nullptr);
    box->showMinimized();
    ASSERT_TRUE(box->isMinimized());
    about.show();
    EXPECT_EQ(about.current(), box);
    EXPECT_FALSE(box->isMinimized());
    EXPECT_TRUE(box->isVisible());

    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(about.current(), nullptr);
    about.show();
    EXPECT_NE(about.current(), nullptr);
}

} // namespace
