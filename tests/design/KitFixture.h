#pragma once

#include "design/Kit.h"
#include "platform/fake/FakeAppearanceSource.h"
#include "runtime/ManualScheduler.h"

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace velmo::design::testing {

// A kit on virtual time with a look the test sets.
struct KitFixture : ::testing::Test {
    runtime::ManualScheduler sched;
    AnimationClock clock{sched};
    platform::FakeAppearanceSource look{sched};
    Kit kit{clock, look};

    // Switches every view to a look, the way the desktop would.
    void useLook(bool dark) {
        look.setDark(dark);
        sched.runPending();
    }
    // Lets animations run to rest.
    void settle() { sched.advance(std::chrono::seconds(3)); }

    struct Looks {
        QImage light;
        QImage dark;
    };
    // Renders `w` in the light look and then in the dark one (saved as <name>-light.png and
    // <name>-dark.png) and leaves the views in the dark look.
    Looks renderInBothLooks(QWidget& w, const QString& name);
};

// The backdrop each render is laid on: white in the light look, grey 0.1 in the dark one.
QColor backdrop(bool dark);
// Renders `w` (at its current size, in the look it shows) onto the backdrop of `dark`, saves it as
// <name>.png in the renders folder of the build tree, and returns it.
QImage renderWidget(QWidget& w, bool dark, const QString& name);
// Saves an image drawn by hand as <file>.png in the renders folder.
void saveRender(const QImage& img, const QString& file);

// Channel-wise match within ±2 of 8-bit values worked out by hand.
::testing::AssertionResult pixelNear(const QImage& img, int x, int y, int r, int g, int b,
                                     int tolerance = 2);

} // namespace velmo::design::testing
