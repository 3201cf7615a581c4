/*
 * Checks which pattern a draw picks and what layers BurstMaker adds to a container for each kind
 * of burst. The results are read back from the layer tree: shape layers are star trails, gradient
 * layers are flashes, and their "star" and "flash" animations tell when they start. Random is
 * seeded, so each run sees the same layers, but the random quantities are checked against ranges
 * rather than pinned values.
 */
#include "scenes/fireworks/burst_patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/layers/gradient_layer.h"
#include "platform/layers/shape_layer.h"
#include "scenes/fireworks/show_layout.h"

namespace pg::fireworks {
namespace {

struct Tally {
  int shapes = 0;
  int flashes = 0;
};
// Looks at direct sublayers only, so it relies on the patterns adding stars and flashes straight
// to the layer they are given.
Tally tally(const Layer& layer) {
  Tally t;
  for (const auto& l : layer.sublayers()) {
    t.shapes += l->kind() == Layer::Kind::shape;
    t.flashes += l->kind() == Layer::Kind::gradient;
  }
  return t;
}

TEST(PatternTest, DrawsOfAHundredPickThePatternsInTheirShares) {
  std::map<Pattern, int> share;
  // Each draw from 0 to 99 comes once, so the counts are exact percentages. The first five shares
  // add up to 88, where kikuCore begins.
  for (int k = 0; k < 100; k++) share[patternFor(k)]++;
  EXPECT_EQ(share[Pattern::kiku], 26);
  EXPECT_EQ(share[Pattern::botan], 20);
  EXPECT_EQ(share[Pattern::willow], 16);
  EXPECT_EQ(share[Pattern::palm], 14);
  EXPECT_EQ(share[Pattern::senrin], 12);
  EXPECT_EQ(share[Pattern::kikuCore], 12);
  EXPECT_EQ(patternFor(25), Pattern::kiku);
  EXPECT_EQ(patternFor(26), Pattern::botan);
  EXPECT_EQ(patternFor(88), Pattern::kikuCore);
}

TEST(SphereTest, SpeedsStayWithinTheJitterOfTheScaledSpeed) {
  Random r(5);
  BurstMaker maker(r, 1.5);
  const auto v = maker.sphere(500, 200, 0.06);
  ASSERT_EQ(v.size(), 500u);
  int rim = 0;
  for (const Velocity& u : v) {
    const double speed = std::hypot(u.dx, u.dy);
    EXPECT_LE(speed, 200 * 1.5 * 1.06 + 1e-9);
    // Counts the stars faster than 270, nine tenths of the scaled speed of 300.
    rim += speed > 200 * 1.5 * 0.9;
  }
  // Seen from the front a sphere is densest at its rim: √(1 − z²) > 0.9 for
  // more than 40 % of uniform z.
  EXPECT_GT(rim, 200);
  EXPECT_TRUE(maker.sphere(0, 100).empty());
}

TEST(BurstTest, EachPatternBuildsItsStars) {
  // Shapes are layers, so a two-layer star counts twice: a palm has between 7 × 2 + 40 = 54 and 10
  // × 2 + 40 = 60. Where the number of stars is fixed, both limits are the same.
  struct Case {
    Pattern pattern;
    int minShapes, maxShapes;
    int minFlashes, maxFlashes;
  } cases[] = {
      // 105 two-layer stars.
      {Pattern::kiku, 210, 210, 0, 0},
      // And 40 more two-layer stars in the core.
      {Pattern::kikuCore, 290, 290, 0, 0},
      // 120 one-layer stars.
      {Pattern::botan, 120, 120, 0, 0},
      {Pattern::willow, 180, 180, 0, 0},
      // 7–10 two-layer arms and a heart of 40 one-layer stars.
      {Pattern::palm, 54, 60, 0, 0},
      // A centre of 40 two-layer stars, 8–12 pops of 20 one-layer stars.
      {Pattern::senrin, 80 + 160, 80 + 240, 8, 12},
  };
  for (const Case& c : cases) {
    // A new generator for each case keeps its counts independent of the cases before it.
    Random r(11);
    BurstMaker maker(r, 1);
    auto layer = Layer::make();
    maker.burst(c.pattern, *layer, {500, 500}, 3);
    const Tally t = tally(*layer);
    EXPECT_GE(t.shapes, c.minShapes) << patternName(c.pattern);
    EXPECT_LE(t.shapes, c.maxShapes) << patternName(c.pattern);
    EXPECT_GE(t.flashes, c.minFlashes) << patternName(c.pattern);
    EXPECT_LE(t.flashes, c.maxFlashes) << patternName(c.pattern);
  }
}

TEST(BurstTest, SenrinPopsComeLaterAroundTheBurst) {
  Random r(12);
  BurstMaker maker(r, 2);
  auto layer = Layer::make();
  maker.senrin(*layer, {800, 600}, 10);
  for (const auto& l : layer->sublayers()) {
    if (l->kind() != Layer::Kind::gradient) continue;
    const Rect f = l->frame();
    EXPECT_DOUBLE_EQ(f.width, 280);
    // A flash is centred on its pop, so the middle of its frame gives the pop's offset from the
    // burst.
    const double dx = f.x + f.width / 2 - 800, dy = f.y + f.height / 2 - 600;
    EXPECT_GE(std::hypot(dx, dy), 140 - 1e-9);
    EXPECT_LE(std::hypot(dx, dy), 340 + 1e-9);
    const double begin = l->animation("flash")->beginTime;
    EXPECT_GE(begin, 10.5);
    EXPECT_LE(begin, 10.95);
  }
}

TEST(CometFanTest, CometsRiseFromTheGroundLineAndSomeEndInCrossettes) {
  const Size screen{1600, 1000};
  const double s = sceneScale(screen.height);
  int crossettes = 0, fans = 0;
  // The numbers of comets and crossettes vary with the seed, so the limits are tried on twenty
  // fans.
  for (uint64_t seed = 1; seed <= 20; seed++) {
    Random r(seed);
    BurstMaker maker(r, s);
    auto layer = Layer::make();
    maker.cometFan(*layer, screen, groundLine(screen.height), 7);
    fans++;
    int comets = 0;
    for (const auto& l : layer->sublayers()) {
      // The unchecked cast holds only while a fan adds nothing but shape layers.
      const auto& shape = static_cast<const ShapeLayer&>(*l);
      const Point start = shape.path().subpaths.at(0).points.at(0);
      const double begin = l->animation("star")->beginTime;
      // Exact comparison works because the fan was given this very value and a comet's path starts
      // on it; crossette stars start up in the air.
      if (start.y == groundLine(screen.height)) {
        comets++;
        EXPECT_GE(start.x, 0.2 * screen.width);
        EXPECT_LE(start.x, 0.8 * screen.width);
        // Nine comets at most, 0.12 s apart: the last may start 8 × 0.12 = 0.96 s after the first.
        EXPECT_LE(begin, 7 + 0.12 * 8 + 1e-9);
        // Upwards first.
        EXPECT_GT(shape.path().subpaths[0].points[1].y, start.y);
      } else {
        crossettes++;
        EXPECT_GE(begin, 7 + 1.85 - 1e-9);
      }
    }
    // Two layers per comet (tail 0.7).
    EXPECT_GE(comets, 2 * 5);
    EXPECT_LE(comets, 2 * 9);
  }
  // Four two-layer stars per crossette, about every other comet.
  EXPECT_EQ(crossettes % 8, 0);
  // Twenty fans have at least 100 comets, so about 50 crossettes are expected; asking for more
  // than 20 leaves room for chance.
  EXPECT_GT(crossettes, 8 * 20);
}

}  // namespace
}  // namespace pg::fireworks
