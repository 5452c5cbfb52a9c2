#include "platform/AppearanceSource.h"
#include "platform/fake/FakeAnnouncer.h"
#include "platform/fake/FakeAppearanceSource.h"
#include "platform/fake/FakeHaptics.h"
#include "platform/linux/LinuxAnnouncer.h"
#include "platform/linux/LinuxAppearanceSource.h"
#include "platform/linux/LinuxHaptics.h"
#include "runtime/ManualScheduler.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QLabel>
#include <QPalette>
#include <gtest/gtest.h>

namespace velmo::platform {
namespace {

TEST(AppearanceSourceTest, ColorSchemeValues) {
    EXPECT_EQ(AppearanceSource::darkFromColorScheme(1), true);
    EXPECT_EQ(AppearanceSource::darkFromColorScheme(2), false);
    EXPECT_EQ(AppearanceSource::darkFromColorScheme(0), std::nullopt);
    EXPECT_EQ(AppearanceSource::darkFromColorScheme(7), std::nullopt);
}

TEST(AppearanceSourceTest, PortalValuesNestedOrNot) {
    const QVariant plain = QVariant::fromValue(1u);
    const QVariant once = QVariant::fromValue(QDBusVariant(plain));
    const QVariant twice = QVariant::fromValue(QDBusVariant(once));
    EXPECT_EQ(LinuxAppearanceSource::schemeFromVariant(plain), 1u);
    EXPECT_EQ(LinuxAppearanceSource::schemeFromVariant(once), 1u);
    EXPECT_EQ(LinuxAppearanceSource::schemeFromVariant(twice), 1u);
    EXPECT_EQ(LinuxAppearanceSource::schemeFromVariant(QVariant(QStringLiteral("dark"))),
              std::nullopt);
    EXPECT_EQ(LinuxAppearanceSource::schemeFromVariant(QVariant()), std::nullopt);
}

TEST(AppearanceSourceTest, WithoutAPortalThePaletteDecidesAndIsFollowed) {
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() &&
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        GTEST_SKIP() << "a desktop portal answers on this session bus";
    }
    const QPalette saved = QApplication::palette();
    runtime::ManualScheduler sched;
    LinuxAppearanceSource source(sched);
    std::vector<bool> seen;
    auto sub = source.subscribe([&](bool dark) { seen.push_back(dark); });

    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    sched.runPending();
    EXPECT_TRUE(source.isDark());

    QPalette light = saved;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    QApplication::setPalette(light);
    sched.runPending();
    EXPECT_FALSE(source.isDark());
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(seen[seen.size() - 2]);
    EXPECT_FALSE(seen.back());
    QApplication::setPalette(saved);
}

TEST(AppearanceSourceTest, FakeFollowsTheTest) {
    runtime::ManualScheduler sched;
    FakeAppearanceSource source(sched);
    bool last = true;
    auto sub = source.subscribe([&](bool dark) { last = dark; });
    sched.runPending();
    EXPECT_FALSE(last);
    source.setDark(true);
    sched.runPending();
    EXPECT_TRUE(last);
}

TEST(AnnouncerTest, TheHiddenLabelCarriesTheText) {
    QWidget host;
    LinuxAnnouncer announcer(&host);
    announcer.announce("Polished. 12% lighter.");
    const auto labels = host.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->accessibleName(), "Polished. 12% lighter.");
    LinuxAnnouncer standalone; // no window yet
    standalone.announce("Done");

    FakeAnnouncer fake;
    fake.announce("a");
    EXPECT_EQ(fake.announced, std::vector<std::string>{"a"});
}

TEST(HapticsTest, LinuxHasNoneAndTheFakeCounts) {
    LinuxHaptics none;
    EXPECT_FALSE(none.isAvailable());
    none.tap();
    FakeHaptics fake;
    EXPECT_FALSE(fake.isAvailable()) << "as on Linux, unless a test says otherwise";
    fake.available = true;
    EXPECT_TRUE(fake.isAvailable());
    fake.tap();
    fake.tap();
    EXPECT_EQ(fake.taps, 2);
}

} // namespace
} // namespace velmo::platform
