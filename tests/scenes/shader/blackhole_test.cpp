#include "scenes/shader/blackhole_scene.h"

#include <gtest/gtest.h>

#include "scene_picture.h"

namespace pg {
namespace {

class BlackHoleTest : public testing::ScenePictureTest {};

TEST_F(BlackHoleTest, ShadowRightOfTheMiddleInsideABrightDisk) {
  Image image = renderAt(&makeBlackHoleScene, 20);
  ASSERT_TRUE(writePng(image, testing::samplePath("blackhole-20s.png")));
  // The hole's shadow sits at 0.56 of the width, half-way up: black above the thin
  // band of the disk's near side that crosses it.
  testing::Mean shadow = testing::meanIn(image, 0.53, 0.59, 0.56, 0.6);
  EXPECT_LT(shadow.luma(), 12);
  // The disk, nearly edge-on, runs through the hole's height to both sides; the
  // side whose gas comes towards the camera (the right one at this time) is far
  // brighter.
  testing::Mean left = testing::meanIn(image, 0.25, 0.4, 0.46, 0.54);
  testing::Mean right = testing::meanIn(image, 0.72, 0.87, 0.46, 0.54);
  EXPECT_GT(right.luma(), 40);
  EXPECT_GT(right.luma(), 2 * left.luma());
  EXPECT_GT(left.luma(), shadow.luma());
  // Far from the hole only stars and faint dust.
  testing::Mean corner = testing::meanIn(image, 0, 0.2, 0.8, 1);
  EXPECT_LT(corner.luma(), 30);
  testing::expectLikeFixture(image, "blackhole-20s.png");
}

}  // namespace
}  // namespace pg
