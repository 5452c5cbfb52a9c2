/*
 * Checks how the status item controller turns the published ring and calm values into tray icons
 * and a tooltip, seen through a fake status item host. Each test builds a StatusRig: a manual
 * scheduler drives two published doubles, a fake appearance source and an onboarding state whose
 * defaults already mark setup as finished. The tests set values, call update() and then read what
 * the host received. They check pixels of the 2× image, the sentence chosen for each pressure
 * band, that repeated images are not pushed, and that the tooltip waits while the popover is open.
 */
#include "app/StatusItemController.h"
#include "core/OnboardingFlowState.h"
#include "core/StateKeys.h"
#include "platform/fake/FakeAppearanceSource.h"
#include "platform/fake/FakeStatusItemHost.h"
#include "runtime/ManualScheduler.h"
#include "runtime/UserDefaults.h"
#include "tests/tray/DialPixels.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// save hands each rendered image to saveDial with the render directory, so a failing pixel check
// can be compared against the saved picture.
struct StatusItem : ::testing::Test {
    static void save(const QImage& image, const std::string& name) {
        saveDial(image, VELMO_RENDER_DIR, name);
    }
};

struct StatusRig {
    runtime::ManualScheduler sched;
    runtime::MemoryDefaults defaults;
    runtime::Published<double> ring{sched, 0};
    runtime::Published<double> calm{sched, 0};
    platform::FakeStatusItemHost host;
    platform::FakeAppearanceSource appearance{sched};
    // defaults is declared before onboarding, so finished() has set both flags before the
    // onboarding state is built from them.
    core::OnboardingFlowState onboarding{sched, finished(defaults)};
    // The controller is declared last, so everything it refers to is already built, and it is
    // destroyed first.
    app::StatusItemController controller{{host, ring, calm, onboarding, appearance}};

    static runtime::UserDefaults& finished(runtime::UserDefaults& d) {
        d.set(core::kHasCompletedOnboardingKey, true);
        d.set(core::kHasSeenDoneScreenKey, true);
        return d;
    }
};

// The ring reads 0.9, yet a calm of 1.0 takes the dial over: two teal ticks, with opacity 0.7 +
// i/1 × 0.3, so tick 0 is at 0.7 and tick 1 is opaque. Tick 2 stays empty, while the text still
// reports 90 percent.
TEST_F(StatusItem, AFullCalmShowsTwoTealTicksWhileTheTextKeepsThePressure) {
    StatusRig rig;
    rig.ring.set(0.9);
    rig.calm.set(1.0);
    rig.controller.update();
    ASSERT_EQ(rig.host.icons.size(), 1u);
    const QImage& image = rig.host.icons.back().twoX;
    save(image, "dial-calm-1-at-0.9");
    expectPixel(image, kTick2x[0], at(kTealDeep, 0.7), "calm tick 0");
    expectPixel(image, kTick2x[1], kTealDeep, "calm tick 1");
    expectPixel(image, kTick2x[2], kEmptyLight, "calm tick 2");
    EXPECT_EQ(rig.host.toolTipTitle, "Velmo");
    EXPECT_EQ(rig.host.toolTipText,
              "Your computer is under heavy pressure. 90 percent. Tap to polish.");
}

TEST_F(StatusItem, AccessibilitySentencesByBandAndRounding) {
    using C = app::StatusItemController;
    // 0.125 becomes 12.5 percent, which the sentence shows as 13.
    EXPECT_EQ(C::accessibilityText(0.125, true),
              "Your computer is feeling great. 13 percent under pressure.");
    EXPECT_EQ(C::accessibilityText(0.55, true),
              "Your computer is warming up. 55 percent under pressure.");
    EXPECT_EQ(C::accessibilityText(0.8, true),
              "Your computer is under heavy pressure. 80 percent. Tap to polish.");
    // With onboarding unfinished, the setup sentence replaces any pressure band, even at 0.9.
    EXPECT_EQ(C::accessibilityText(0.9, false), "Setup not finished. Tap to return to onboarding.");
}

TEST_F(StatusItem, ACalmFallPushesOnlyChangedImages) {
    StatusRig rig;
    rig.ring.set(0.5);
    int updates = 0;
    // Calm falls from 1.0 to 0 in steps of 0.004, which is 251 updates. Neighbouring values often
    // render the same dial, so fewer icons than updates are expected.
    for (int step = 1000; step >= 0; step -= 4) {
        rig.calm.set(step / 1000.0);
        rig.controller.update();
        ++updates;
    }
    const auto& icons = rig.host.icons;
    ASSERT_GT(icons.size(), 2u);
    EXPECT_LT(static_cast<int>(icons.size()), updates);
    for (std::size_t i = 1; i < icons.size(); ++i) {
        // Compares the 1× images, so two consecutive pushes must differ in their pixels.
        EXPECT_NE(icons[i].oneX, icons[i - 1].oneX) << "push " << i << " repeats the last";
    }
    // At rest nothing more goes out.
    const auto pushed = icons.size();
    // With no input changed, update() pushes nothing.
    rig.controller.update();
    rig.controller.update();
    EXPECT_EQ(icons.size(), pushed);
}

// A tray host shows a changed tip under the pointer, which rests on the item after the click that
// opened the popover: the tip waits for the popover to close, the dial does not.
TEST_F(StatusItem, WhileThePopoverIsOpenTheDialMovesAndTheTipWaits) {
    StatusRig rig;
    rig.ring.set(0.3);
    rig.controller.update();
    // Holds the tooltip as it read at 0.3, before the popover opens.
    const std::string before = rig.host.toolTipText;
    rig.controller.setPopoverOpen(true);
    rig.ring.set(0.9);
    rig.controller.update();
    EXPECT_EQ(rig.host.toolTipText, before);
    // Two icons: the one at 0.3 and the one at 0.9 pushed while the popover was open.
    EXPECT_EQ(rig.host.icons.size(), 2u) << "the dial follows the ring";

    // Closing the popover applies the pending tooltip on its own, without another update().
    rig.controller.setPopoverOpen(false);
    EXPECT_EQ(rig.host.toolTipText,
              "Your computer is under heavy pressure. 90 percent. Tap to polish.");
}

} // namespace
