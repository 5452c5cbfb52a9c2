// The compositor and screen probes on Qt's offscreen platform: no X server to ask.
#include "platform/linux/QtScreens.h"
#include "platform/linux/XcbCompositor.h"
#include "runtime/ManualScheduler.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace velmo;

TEST(ScreenProbes, NoCompositorOffTheX11Platform) {
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    platform::XcbCompositor compositor;
    EXPECT_FALSE(compositor.running());
}

TEST(ScreenProbes, TheCurrentScreenFallsBackToThePrimaryOne) {
    runtime::ManualScheduler sched;
    platform::QtScreens screens(sched);
    const auto current = screens.current();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->geometry, QGuiApplication::primaryScreen()->geometry());
    EXPECT_FALSE(current->geometry.isEmpty());
}
