/*
 * For each of the three tile kinds, the dark palette's glow alpha must be zero and the light
 * palette's positive.
 */
#include "design/IconTile.h"

#include <gtest/gtest.h>

namespace velmo::design {
namespace {

TEST(IconTilePaletteTest, DarkTilesHaveNoGlow) {
    for (auto kind : {IconTileKind::positive, IconTileKind::warm, IconTileKind::ink}) {
        EXPECT_EQ(IconTile::palette(kind, true).glow.a, 0);
        EXPECT_GT(IconTile::palette(kind, false).glow.a, 0);
    }
}

} // namespace
} // namespace velmo::design
