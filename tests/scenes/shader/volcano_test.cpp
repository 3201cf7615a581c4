#include "scenes/shader/volcano_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "scene_picture.h"

namespace pg {
namespace {

class VolcanoTest : public testing::ScenePictureTest {
 protected:
  // Start times of the bolts alive now.
  std::set<float> bolts(const ShaderScene& scene) {
    std::set<float> starts;
    for (const Float4& s : scene.eventSlots)
      if (s.w != 0) starts.insert(s.y);
    return starts;
  }
};

TEST_F(VolcanoTest, FirstBurstComesInsideTheWarmUp) {
  ShaderScene& scene = make(&makeVolcanoScene);
  // The first burst came 3 s in, inside the warm-up; its bolts are at most a
  // second old or still to come.
  const auto starts = bolts(scene);
  ASSERT_FALSE(starts.empty());
  for (float y : starts) {
    EXPECT_GE(y, 3.0f);
    EXPECT_LE(y, 4.0f);
  }
}

TEST_F(VolcanoTest, BurstsComeEveryFewSecondsAndFastWithTestBolt) {
  for (bool testBolt : {false, true}) {
    if (testBolt) defaults.setBoolean("testBolt", true);
    ShaderScene& scene = make(&makeVolcanoScene);
    std::set<float> seen;
    size_t maxAlive = 0;
    for (int i = 0; i < 60 * 30; i++) {  // one minute
      loop.advance(1.0 / 30);
      const auto now = bolts(scene);
      seen.insert(now.begin(), now.end());
      maxAlive = std::max(maxAlive, now.size());
    }
    // Bursts of 1–3 bolts: every 2.5–9 s makes 7–24 bursts a minute, every
    // 0.3–0.8 s 75–200.
    if (testBolt) {
      EXPECT_GE(seen.size(), 75u);
      EXPECT_LE(seen.size(), 600u);
    } else {
      EXPECT_GE(seen.size(), 6u);
      EXPECT_LE(seen.size(), 75u);
    }
    EXPECT_LE(maxAlive, 16u);
  }
}

TEST_F(VolcanoTest, AnUnreadableTestBoltIsSaidOnceAndCountsAsFalse) {
  defaults.setString("testBolt", "yes");
  testing::LogCapture logs;
  ShaderScene& scene = make(&makeVolcanoScene);
  std::set<float> seen;
  for (int i = 0; i < 20 * 30; i++) {
    loop.advance(1.0 / 30);
    const auto now = bolts(scene);
    seen.insert(now.begin(), now.end());
  }
  EXPECT_LE(seen.size(), 30u);  // slow bursts
  int said = 0;
  for (const std::string& line : logs.lines())
    said += line.find("volcano") != std::string::npos && line.find("testBolt") != std::string::npos;
  EXPECT_EQ(said, 1);
}

TEST_F(VolcanoTest, NothingIsScheduledWhileInactive) {
  defaults.setBoolean("testBolt", true);
  activeNow = false;
  ShaderScene& scene = make(&makeVolcanoScene);
  const EventSlots before = scene.eventSlots;
  const auto warmedUp = bolts(scene);
  loop.advance(30);
  for (size_t i = 0; i < before.size(); i++) {
    EXPECT_EQ(scene.eventSlots[i].y, before[i].y) << i;
    EXPECT_EQ(scene.eventSlots[i].w, before[i].w) << i;
  }
  activeNow = true;
  scene.refresh(true);  // as the controller does after every change
  loop.advance(2);
  const auto later = bolts(scene);
  EXPECT_FALSE(later.empty());
  EXPECT_NE(later, warmedUp);
}

TEST_F(VolcanoTest, SummitFountainPlumeAndLake) {
  Image image = renderAt(&makeVolcanoScene, 20);
  ASSERT_TRUE(writePng(image, testing::samplePath("volcano-20s.png")));
  // The fountain at the summit, 0.56 of the width across and 0.6 of the height up:
  // the brightest column of that band, glowing orange.
  int best = 0;
  double bestLuma = -1;
  for (int x = 0; x < image.width; x++) {
    double l =
        testing::meanIn(image, (x + 0.0) / image.width, (x + 1.0) / image.width, 0.6, 0.68).luma();
    if (l > bestLuma) bestLuma = l, best = x;
  }
  EXPECT_NEAR((best + 0.5) / image.width, 0.56, 0.03);
  testing::Mean fountain = testing::meanIn(image, 0.54, 0.58, 0.6, 0.66);
  EXPECT_GT(fountain.r, 150);
  EXPECT_GT(fountain.r, fountain.g);
  EXPECT_GT(fountain.g, fountain.b);
  // Dark night sky on the left, away from the plume that leans right.
  testing::Mean sky = testing::meanIn(image, 0.03, 0.25, 0.75, 0.97);
  EXPECT_LT(sky.luma(), 25);
  // The dark mountain flank under the left slope, far darker than the summit.
  testing::Mean flank = testing::meanIn(image, 0.03, 0.12, 0.18, 0.2);
  EXPECT_LT(flank.luma(), fountain.luma() / 5);
  // The lake mirrors the lava rivers below the summit; far left it only has the
  // dark shore and sky to mirror.
  auto reddest = [&](double x0, double x1) {
    int best = 0;
    for (int y = 0; y < image.height; y++)
      for (int x = 0; x < image.width; x++) {
        double sx = (x + 0.5) / image.width, sy = 1 - (y + 0.5) / image.height;
        if (sx >= x0 && sx < x1 && sy > 0.02 && sy < 0.16)
          best = std::max(best, int(image.pixel(x, y)[0]));
      }
    return best;
  };
  EXPECT_GT(reddest(0.4, 0.7), 2 * reddest(0.0, 0.15));
  testing::expectLikeFixture(image, "volcano-20s.png");
}

TEST_F(VolcanoTest, ABoltLightsUpThePlume) {
  ShaderScene& scene = make(&makeVolcanoScene);
  loop.advance(1.6);
  scene.step(float(20 - scene.clock()));
  scene.eventSlots = {};
  Image dark = frame(scene);
  // 0.05 s into a bolt with seed 42 (flicker on).
  scene.eventSlots[0] = {0.0f, float(scene.time() - 0.05), 42.0f, 1.0f};
  Image lit = frame(scene);
  ASSERT_TRUE(writePng(lit, testing::samplePath("volcano-bolt.png")));
  // Bright bluish-white strokes above the summit (thinner than a pixel here, so
  // few), nowhere below it.
  int strokes = 0;
  for (int y = 0; y < lit.height; y++)
    for (int x = 0; x < lit.width; x++) {
      const uint8_t* a = dark.pixel(x, y);
      const uint8_t* b = lit.pixel(x, y);
      if (b[2] - a[2] > 30 && b[2] >= b[0] - 10) {
        strokes++;
        EXPECT_LT(y, lit.height * 0.42) << x << "," << y;  // above 0.58 of the height
      }
    }
  EXPECT_GE(strokes, 3);
  // The plume around it brightens too (the flash).
  EXPECT_GT(testing::meanIn(lit, 0.5, 0.75, 0.65, 0.9).b,
            testing::meanIn(dark, 0.5, 0.75, 0.65, 0.9).b + 2);
}

}  // namespace
}  // namespace pg
