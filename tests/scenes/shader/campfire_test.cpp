#include "scenes/shader/campfire_scene.h"

#include <gtest/gtest.h>

#include "scene_picture.h"

namespace pg {
namespace {

class CampfireTest : public testing::ScenePictureTest {};

TEST_F(CampfireTest, HasNoEvents) {
  ShaderScene& scene = make(&makeCampfireScene);
  for (const Float4& slot : scene.eventSlots) EXPECT_EQ(slot.w, 0.0f);
}

TEST_F(CampfireTest, FireInTheMiddleOfADarkClearing) {
  Image image = renderAt(&makeCampfireScene, 20);
  ASSERT_TRUE(writePng(image, testing::samplePath("campfire-20s.png")));
  // The flames stand on the middle of the screen a fifth of the way up: bright,
  // yellow-orange (red over green over blue).
  testing::Mean fire = testing::meanIn(image, 0.46, 0.54, 0.22, 0.32);
  EXPECT_GT(fire.luma(), 130);
  EXPECT_GT(fire.r, fire.g);
  EXPECT_GT(fire.g, fire.b + 20);
  // Night sky above, dark trees at the sides, both far below the fire.
  testing::Mean sky = testing::meanIn(image, 0, 1, 0.85, 1);
  EXPECT_LT(sky.luma(), 12);
  for (double x0 : {0.02, 0.83}) {
    testing::Mean side = testing::meanIn(image, x0, x0 + 0.15, 0.3, 0.5);
    EXPECT_LT(side.luma(), fire.luma() / 8) << x0;
  }
  // The ground is lit orange by the fire, less towards the corners.
  testing::Mean lit = testing::meanIn(image, 0.3, 0.4, 0.02, 0.1);
  testing::Mean corner = testing::meanIn(image, 0, 0.08, 0, 0.08);
  EXPECT_GT(lit.r, 1.5 * corner.r);
  EXPECT_GT(lit.r, 2 * lit.b);
  testing::expectLikeFixture(image, "campfire-20s.png");
}

TEST_F(CampfireTest, SameTimeSamePictureOnEveryDisplay) {
  Image a = renderAt(&makeCampfireScene, 12.5);
  Image b = renderAt(&makeCampfireScene, 12.5);
  EXPECT_EQ(a.rgba, b.rgba);
}

}  // namespace
}  // namespace pg
