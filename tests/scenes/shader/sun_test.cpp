#include "scenes/shader/sun_scene.h"

#include <gtest/gtest.h>

#include "scene_picture.h"

namespace pg {
namespace {

class SunTest : public testing::ScenePictureTest {};

TEST_F(SunTest, FirstFlareAtFour) {
  ShaderScene& scene = make(&makeSunScene);
  // The warm-up ends at 4 s (in 32-bit steps, maybe a hair before): the first flare
  // is in the first slot or due on the next step.
  loop.advance(1.0 / 30);
  EXPECT_EQ(scene.eventSlots[0].w, 1.0f);
  EXPECT_NEAR(scene.eventSlots[0].y, 4.0f, 0.05f);
}

TEST_F(SunTest, NothingIsScheduledWhileInactive) {
  activeNow = false;
  ShaderScene& scene = make(&makeSunScene);
  const EventSlots before = scene.eventSlots;
  loop.advance(60);
  for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(scene.eventSlots[i].y, before[i].y) << i;
  activeNow = true;
  scene.refresh(true);  // as the controller does after every change
  loop.advance(25);     // at least one flare in 8–20 s
  int flares = 0;
  for (const Float4& s : scene.eventSlots) flares += s.w != 0 && s.y > 4.5f;
  EXPECT_GE(flares, 1);
}

TEST_F(SunTest, DiscRisesToFortyEightPercentUnderADarkSky) {
  Image image = renderAt(&makeSunScene, 20);
  ASSERT_TRUE(writePng(image, testing::samplePath("sun-20s.png")));
  testing::Mean disc = testing::meanIn(image, 0.3, 0.7, 0.3, 0.44);
  EXPECT_GT(disc.luma(), 150);
  EXPECT_GT(disc.r, disc.g);
  EXPECT_GT(disc.g, disc.b);
  // Up the middle column, the surface ends at 0.48 of the height.
  int edge = -1;
  for (int y = image.height - 1; y >= 0; y--) {
    double l = testing::meanIn(image, 0.45, 0.55, 1 - (y + 1.0) / image.height,
                               1 - double(y) / image.height)
                   .luma();
    if (l < disc.luma() * 0.6) {
      edge = y;
      break;
    }
  }
  ASSERT_GE(edge, 0);
  EXPECT_NEAR(1 - (edge + 0.5) / image.height, 0.48, 0.04);
  // The corona glows just above the edge all the way across: no column is dark
  // (a prominence's end once made black stripes there).
  for (int x = 0; x < image.width; x++)
    EXPECT_GT(
        testing::meanIn(image, double(x) / image.width, (x + 1.0) / image.width, 0.5, 0.54).luma(),
        20)
        << x;
  // High above, only the faint outer corona and a few stars.
  testing::Mean sky = testing::meanIn(image, 0, 1, 0.8, 1);
  EXPECT_LT(sky.luma(), 45);
  EXPECT_LT(sky.luma(), disc.luma() / 5);
  testing::expectLikeFixture(image, "sun-20s.png");
}

TEST_F(SunTest, AFlareBrightensTheLimbAndThrowsPlasmaOut) {
  ShaderScene& scene = make(&makeSunScene);
  loop.advance(1.6);
  scene.step(float(30 - scene.clock()));
  scene.eventSlots = {};
  Image quiet = frame(scene);
  scene.eventSlots[0] = {0.0f, float(scene.time() - 2.0), 1.2f, 1.0f};  // straight up, 2 s old
  Image flare = frame(scene);
  ASSERT_TRUE(writePng(flare, testing::samplePath("sun-flare.png")));
  // Around the top of the disc in the middle, brighter; far to the side, unchanged.
  EXPECT_GT(testing::meanIn(flare, 0.45, 0.55, 0.44, 0.56).luma(),
            testing::meanIn(quiet, 0.45, 0.55, 0.44, 0.56).luma() + 5);
  EXPECT_LT(testing::changeIn(quiet, flare, 0.0, 0.15, 0.3, 0.7), 1.0);
}

}  // namespace
}  // namespace pg
