#include "scenes/shader/lava_scene.h"

#include <gtest/gtest.h>

#include "scene_picture.h"

namespace pg {
namespace {

class LavaTest : public testing::ScenePictureTest {};

TEST_F(LavaTest, HasNoEventsAfterTenSeconds) {
  ShaderScene& scene = make(&makeLavaScene);
  loop.advance(10);
  for (const Float4& slot : scene.eventSlots) EXPECT_EQ(slot.w, 0.0f);
}

TEST_F(LavaTest, GlowingSeaUnderADarkerSky) {
  Image image = renderAt(&makeLavaScene, 20);
  ASSERT_TRUE(writePng(image, testing::samplePath("lava-20s.png")));
  // The lava sea fills the lower part, glowing red-orange.
  testing::Mean sea = testing::meanIn(image, 0.05, 0.4, 0.05, 0.33);
  EXPECT_GT(sea.r, 90);
  EXPECT_GT(sea.r, sea.g + 30);
  EXPECT_GT(sea.g, sea.b);
  // The orange haze along the horizon, brighter than the sea in front of it.
  testing::Mean haze = testing::meanIn(image, 0.05, 0.4, 0.395, 0.415);
  EXPECT_GT(haze.r, 170);
  EXPECT_GT(haze.luma(), sea.luma());
  // The eruption a little right of the middle, just below the horizon: the
  // brightest spot.
  testing::Mean eruption = testing::meanIn(image, 0.5, 0.54, 0.37, 0.41);
  EXPECT_GT(eruption.luma(), haze.luma());
  EXPECT_GT(eruption.g, 120);
  // The sky darkens upwards to a near-black top.
  testing::Mean top = testing::meanIn(image, 0, 0.4, 0.9, 1);
  testing::Mean low = testing::meanIn(image, 0, 0.4, 0.5, 0.6);
  EXPECT_LT(top.luma(), 25);
  EXPECT_LT(top.luma(), low.luma());
  testing::expectLikeFixture(image, "lava-20s.png");
}

}  // namespace
}  // namespace pg
