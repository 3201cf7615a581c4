#include "scenes/shader/solar_scene.h"

#include <gtest/gtest.h>

#include "scene_picture.h"

namespace pg {
namespace {

class SolarTest : public testing::ScenePictureTest {};

TEST_F(SolarTest, SunInTheMiddleOverADarkStarfield) {
  Image image = renderAt(&makeSolarSystemScene, 20);
  ASSERT_TRUE(writePng(image, testing::samplePath("solar-20s.png")));
  // The camera looks a little below the Sun, so it sits just above the middle:
  // bright, yellow-white.
  testing::Mean sun = testing::meanIn(image, 0.48, 0.52, 0.5, 0.56);
  EXPECT_GT(sun.luma(), 200);
  EXPECT_GE(sun.r, sun.g);
  EXPECT_GT(sun.g, sun.b);
  // Its glow falls off outwards; the corners are dark space.
  testing::Mean nearSun = testing::meanIn(image, 0.4, 0.45, 0.5, 0.56);
  testing::Mean corner = testing::meanIn(image, 0, 0.12, 0.85, 1);
  EXPECT_LT(nearSun.luma(), sun.luma());
  EXPECT_GT(nearSun.luma(), corner.luma());
  EXPECT_LT(corner.luma(), 30);
  testing::expectLikeFixture(image, "solar-20s.png");
}

}  // namespace
}  // namespace pg
