#include "tests/windows/settings/SettingsFixture.h"
#include "windows/settings/SettingsSidebar.h"
#include "windows/settings/SettingsTabButton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

namespace velmo::windows {
namespace {

using namespace std::chrono_literals;
using core::VelmoSettingsTab;
using design::testing::pixelNear;

using SettingsRender = testing::SettingsFixture;

// Counts the paints of one view and everything in it.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& root) : root_(&root) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && (w == root_ || root_->isAncestorOf(w))) {
                ++paints;
            }
        }
        return false;
    }

private:
    QWidget* root_;
};

TEST_F(SettingsRender, EveryTabInBothLooks) {
    for (auto tab : core::kAllSettingsTabs) {
        const QString name = QStringLiteral("settings-") + QString::fromUtf8(core::rawValue(tab));
        SCOPED_TRACE(name.toStdString());
        auto view = makeView(tab);
        const auto looks = renderInBothLooks(*view, name);

        // The window's own background, in the header's empty right half and under the scroll
        // area (which paints nothing of its own) below the tab's last row.
        for (const QPoint at : {QPoint(850, 40), QPoint(860, 600)}) {
            EXPECT_TRUE(pixelNear(looks.dark, at.x(), at.y(), 23, 23, 21));
            EXPECT_TRUE(pixelNear(looks.light, at.x(), at.y(), 252, 251, 249));
        }

        // Half a point of white (dark) or black (light) at 0.08 on the sidebar's last column, over
        // the window's colour under the sidebar's wash (0.012 or 0.32 white, fading to clear at the
        // bottom: at row 300, 0.0062 or 0.1649). Dark: 0.0956 + 0.9044 x 0.04; light: 0.99 x 0.96.
        EXPECT_TRUE(pixelNear(looks.dark, 203, 300, 34, 34, 32));
        EXPECT_TRUE(pixelNear(looks.dark, 200, 300, 24, 24, 22));
        EXPECT_TRUE(pixelNear(looks.light, 203, 300, 242, 242, 240));
        EXPECT_TRUE(pixelNear(looks.light, 200, 300, 252, 252, 250));
    }
}

TEST_F(SettingsRender, ThePillSitsUnderTheSelectedTabOnly) {
    auto view = makeView(VelmoSettingsTab::about);
    const auto looks = renderInBothLooks(*view, "settings-pill");
    auto probeOf = [&](VelmoSettingsTab tab) {
        SettingsTabButton& b = view->tabButton(tab);
        return b.mapTo(view.get(), QPoint(b.width() - 10, b.height() / 2));
    };
    ASSERT_EQ(view->tabButton(VelmoSettingsTab::about).height(), 32);
    const QPoint pill = probeOf(VelmoSettingsTab::about);
    // The pill's fill at 0.52 of its height. Dark: white to mint, both at 0.08, over the window
    // and the sidebar's wash (0.0966, 0.0966, 0.0886): 0.92 x base + 0.08 x (0.871, 0.937,
    // 0.897). Light: white 0.78 to mint 0.42, premultiplied, (0.540, 0.568, 0.551) at 0.594, over
    // (0.990, 0.987, 0.981).
    EXPECT_TRUE(pixelNear(looks.dark, pill.x(), pill.y(), 40, 42, 39));
    EXPECT_TRUE(pixelNear(looks.light, pill.x(), pill.y(), 240, 247, 242));
    // Above it, the unselected Community tab shows the sidebar bare: 0.0966 and 0.990 at its row.
    const QPoint bare = probeOf(VelmoSettingsTab::community);
    EXPECT_TRUE(pixelNear(looks.dark, bare.x(), bare.y(), 25, 25, 23));
    EXPECT_TRUE(pixelNear(looks.light, bare.x(), bare.y(), 252, 252, 250));
}

TEST_F(SettingsRender, NothingPaintsOrTicksAtRest) {
    auto view = makeView(VelmoSettingsTab::general);
    view->selectTab(VelmoSettingsTab::about);
    settle();
    QCoreApplication::processEvents();
    PaintCounter counter(*view);
    sched.advance(30s);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(clock.movingCount(), 0u);
}

} // namespace
} // namespace velmo::windows
