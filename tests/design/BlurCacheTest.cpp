/*
 * Toggles a glass pill's hover forty times, grabbing fourteen uneven frames each time, and checks
 * that the kit's blur cache ends with at most thirty entries.
 */
#include "design/GlassPillButton.h"
#include "tests/design/KitFixture.h"

namespace velmo::design {
namespace {

using BlurCacheTest = testing::KitFixture;

TEST_F(BlurCacheTest, AHoverAnimationDoesNotGrowTheCachesWithoutBound) {
    GlassPillButton pill(kit, QStringLiteral("Reinstall"), [] {});
    pill.show();
    for (int cycle = 0; cycle < 40; ++cycle) {
        pill.setHovered(cycle % 2 == 0);
        for (int frame = 0; frame < 14; ++frame) {
            // Steps of 13 to 19 ms shift the frame instants from cycle to cycle.
            sched.advance(std::chrono::milliseconds(13 + cycle % 7));
            pill.grab();
        }
    }
    EXPECT_LE(kit.blurs.size(), 30u);
}

} // namespace
} // namespace velmo::design
