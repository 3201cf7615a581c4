/*
 * Follows a star from its computed flight to the animated layers that draw it. A trajectory holds
 * sampled points, the path's length and the fraction of it covered at each sample; trailEnd delays
 * such fractions to place the tail behind the head. addStar adds one or two stroked layers whose
 * "star" animation uncovers the path and fades it out. The layer tests ask for presentation values
 * at chosen times, so they need no run loop.
 */
#include "scenes/fireworks/star_trail.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/layers/shape_layer.h"
#include "platform/time/run_loop.h"

namespace pg::fireworks {
namespace {

// Gravity, drag, fade and glitter keep Star's defaults, and the single colour leaves nothing to
// animate in the stroke colour.
Star plainStar(double tail, double life = 2) {
  return Star{.v = {100, 50}, .life = life, .tail = tail, .colors = {{1, 0, 0, 1}}};
}

// The pointers are borrowed and last only as long as the layer keeps its sublayers. A sublayer of
// another kind would give null, which the callers do not expect.
std::vector<ShapeLayer*> trails(const Layer& layer) {
  std::vector<ShapeLayer*> out;
  for (const auto& l : layer.sublayers()) out.push_back(dynamic_cast<ShapeLayer*>(l.get()));
  return out;
}

TEST(TrajectoryTest, ZeroVelocityOnlyFallsAndMeasuresTheFall) {
  Star star{.v = {0, 0}, .life = 2, .gravity = 40, .colors = {{1, 1, 1, 1}}};
  const Trajectory t = trajectory({100, 500}, star, 1.5);
  // 23 samples bound 22 steps, the same count the trailEnd cases below are built on.
  ASSERT_EQ(t.points.size(), 23u);
  for (const Point& p : t.points) EXPECT_DOUBLE_EQ(p.x, 100);
  // g t² / 2 × s after two seconds.
  EXPECT_NEAR(t.points.back().y, 500 - 40 * 4 * 0.5 * 1.5, 1e-9);
  // The fall is a straight line, so the length equals the drop: 40 × 4 × 0.5 × 1.5 = 120, from y
  // 500 to 380.
  EXPECT_NEAR(t.length, 40 * 4 * 0.5 * 1.5, 1e-9);
  EXPECT_DOUBLE_EQ(t.fractions.front(), 0);
  EXPECT_DOUBLE_EQ(t.fractions.back(), 1);
  for (size_t i = 1; i < t.fractions.size(); i++) EXPECT_GE(t.fractions[i], t.fractions[i - 1]);
}

TEST(TrajectoryTest, AStarThatDoesNotMoveHasTheFloorLengthAndNoNaN) {
  Star star{.v = {0, 0}, .life = 2, .gravity = 0, .colors = {{1, 1, 1, 1}}};
  const Trajectory t = trajectory({10, 10}, star, 1);
  // All the points coincide and the summed length is 0. With the floor each fraction is 0 / 0.001
  // = 0 instead of 0 / 0, so here even the last one is 0 and not 1.
  EXPECT_DOUBLE_EQ(t.length, 0.001);
  for (double f : t.fractions) EXPECT_EQ(f, 0);
}

TEST(TrajectoryTest, DragSlowsTheFlightToItsLimit) {
  // Without gravity a star ends at v / k × (1 − e^(−k T)).
  Star star{.v = {300, 0}, .life = 3, .drag = 2, .gravity = 0, .colors = {{1, 1, 1, 1}}};
  const Trajectory t = trajectory({0, 0}, star, 1);
  // v / k is 150, and after 3 s the star has come to about 149.63.
  EXPECT_NEAR(t.points.back().x, 300 / 2.0 * (1 - std::exp(-6)), 1e-9);
  // Each step is shorter than the one before.
  for (size_t i = 2; i < t.points.size(); i++)
    EXPECT_LT(t.points[i].x - t.points[i - 1].x, t.points[i - 1].x - t.points[i - 2].x);
}

TEST(TrailEndTest, LagsTheHeadBySamples) {
  std::vector<double> d(23);
  // With evenly spaced fractions the expected value is simply (i − lag) / 22, held at 0 when
  // negative. For lag 2.5, sample 3 looks back to position 0.5, halfway between 0 and 1/22, while
  // sample 2 would look before the start and gives 0.
  for (size_t i = 0; i < d.size(); i++) d[i] = double(i) / 22;
  struct Case {
    double lag;
    size_t i;
    double want;
  } cases[] = {
      {0, 0, 0},
      {0, 22, 1},
      {2.5, 2, 0},
      {2.5, 3, 0.5 / 22},
      {2.5, 22, 19.5 / 22},
      {22, 22, 0},
      {30, 22, 0},
      {0.18 * 22, 22, (22 - 3.96) / 22},
  };
  for (const Case& c : cases) {
    const std::vector<double> e = trailEnd(d, c.lag);
    EXPECT_NEAR(e[c.i], c.want, 1e-12) << "lag " << c.lag << " i " << c.i;
  }
}

TEST(StarLayersTest, ShortTailsGetOneLayerLongerOnesTwo) {
  auto a = Layer::make(), b = Layer::make();
  Random r(1);
  addStar(*a, {0, 0}, 5, plainStar(0.1), 1, r);
  addStar(*b, {0, 0}, 5, plainStar(0.2), 1, r);
  // The counts are asserted because the indexing below would otherwise run past the end.
  ASSERT_EQ(a->sublayers().size(), 1u);
  ASSERT_EQ(b->sublayers().size(), 2u);
  const auto one = trails(*a), two = trails(*b);
  EXPECT_DOUBLE_EQ(one[0]->lineWidth(), 1.15 * 1.6);
  EXPECT_DOUBLE_EQ(one[0]->strokeColor().a, 1);
  // The faint long trail under the bright short one.
  EXPECT_DOUBLE_EQ(two[0]->lineWidth(), 0.85 * 1.6);
  EXPECT_DOUBLE_EQ(two[0]->strokeColor().a, 0.45);
  EXPECT_DOUBLE_EQ(two[1]->lineWidth(), 1.15 * 1.6);
  EXPECT_DOUBLE_EQ(two[1]->strokeColor().a, 1);
  for (ShapeLayer* l : two) {
    EXPECT_EQ(l->lineCap(), LineCap::round);
    // A filled path would also paint the area between a curved flight and the straight line
    // joining its ends.
    EXPECT_EQ(l->fillColor().a, 0);
    ASSERT_NE(l->animation("star"), nullptr);
    EXPECT_EQ(l->animation("star")->frameRateRange, fps24);
  }
}

TEST(StarLayersTest, NothingShowsOutsideTheLife) {
  auto holder = Layer::make();
  Layer& layer = *holder;
  Random r(3);
  const double begin = 10, life = 2;
  addStar(layer, {200, 200}, begin, plainStar(0.3, life), 1, r);
  for (const auto& l : layer.sublayers()) {
    // Times close to the life and far from it are both tried: outside the animation's span the
    // values depend on its fill mode and on the layer's own settings.
    for (double t : {0.0, begin - 0.01, begin + life + 0.01, begin + 100}) {
      const LayerValues v = l->presentation(t);
      EXPECT_EQ(v.opacity, 0) << t;
      EXPECT_EQ(v.strokeEnd, 0) << t;
    }
    const LayerValues mid = l->presentation(begin + life / 3);
    EXPECT_GT(mid.opacity, 0.9);
    EXPECT_GT(mid.strokeEnd, mid.strokeStart);
  }
}

TEST(StarLayersTest, ATailAsLongAsTheLifeShowsTheWholeFlight) {
  auto holder = Layer::make();
  Layer& layer = *holder;
  Random r(3);
  // The tail of 3.2 s outlasts the life of 3 s, so the long trail never lets go of the start.
  addStar(layer, {200, 200}, 0.5, plainStar(3.2, 3), 1, r);
  ASSERT_EQ(layer.sublayers().size(), 2u);
  // Just before the end: the long trail reaches back to the start.
  const LayerValues faint = layer.sublayers()[0]->presentation(0.5 + 2.99);
  EXPECT_EQ(faint.strokeStart, 0);
  EXPECT_GT(faint.strokeEnd, 0.99);
  // The short one has only just left the start.
  const LayerValues bright = layer.sublayers()[1]->presentation(0.5 + 2.99);
  EXPECT_GT(bright.strokeStart, 0);
  // Half a second into the life even the short trail still reaches back to the start.
  EXPECT_EQ(layer.sublayers()[1]->presentation(0.5 + 0.5).strokeStart, 0);
}

TEST(StarLayersTest, ReturnsWhereTheFlightEnds) {
  auto holder = Layer::make();
  Layer& layer = *holder;
  Random r(3);
  const Star star = plainStar(0.1);
  const Point end = addStar(layer, {50, 60}, 1, star, 2, r);
  // trajectory takes no Random, so the same start, star and scale give identical points and the
  // comparison can be exact.
  EXPECT_EQ(end, trajectory({50, 60}, star, 2).points.back());
}

TEST(OpacityTrackTest, SmoothAndGlitteringFades) {
  Random r(9);
  Star smooth = plainStar(0.1);
  smooth.fadeStart = 0.6;
  const OpacityTrack s = opacityTrack(smooth, r);
  // Key times are fractions of the life: full opacity up to 60 %, 0.55 at 85 %, nothing at the
  // end.
  EXPECT_EQ(s.values, (std::vector<double>{1, 1, 0.55, 0}));
  EXPECT_EQ(s.keyTimes, (std::vector<double>{0, 0.6, 0.85, 1}));

  Star glitter = smooth;
  glitter.glitter = true;
  // Twenty tracks with ten flicker values each make 200, so about 100 dim ones are expected; the
  // limits of 60 and 140 allow for chance.
  int dim = 0;
  for (int n = 0; n < 20; n++) {
    const OpacityTrack g = opacityTrack(glitter, r);
    ASSERT_EQ(g.values.size(), 13u);
    ASSERT_EQ(g.keyTimes.size(), 13u);
    EXPECT_EQ(g.values.front(), 1);
    EXPECT_EQ(g.values.back(), 0);
    EXPECT_NEAR(g.keyTimes[11], 0.98, 1e-12);
    EXPECT_EQ(g.keyTimes[12], 1);
    for (size_t i = 2; i < 12; i++) {
      EXPECT_TRUE(g.values[i] == 1 || g.values[i] == 0.15);
      dim += g.values[i] == 0.15;
      // Key times must rise strictly, or two flickers would fall on the same moment.
      EXPECT_GT(g.keyTimes[i], g.keyTimes[i - 1]);
    }
  }
  // Both flicker levels turn up about equally often.
  EXPECT_GT(dim, 60);
  EXPECT_LT(dim, 140);
}

TEST(StarLayersTest, ColoursChangeOverTheLifeWithTheLayersAlpha) {
  auto holder = Layer::make();
  Layer& layer = *holder;
  Random r(4);
  Star star = plainStar(0.3, 2);
  star.colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  addStar(layer, {0, 0}, 0, star, 1, r);
  // Evenly spaced: green in the middle of the life.
  const LayerValues faint = layer.sublayers()[0]->presentation(1);
  const LayerValues bright = layer.sublayers()[1]->presentation(1);
  // The animated colours must carry the layer's own alpha of 0.45; at full alpha the faint trail
  // would shine as strongly as the one above it.
  EXPECT_EQ(faint.strokeColor, (Color{0, 1, 0, 0.45}));
  EXPECT_EQ(bright.strokeColor, (Color{0, 1, 0, 1}));
  // One colour repeated needs no colour animation.
  auto same = Layer::make();
  star.colors = {{0, 0, 1, 1}, {0, 0, 1, 1}};
  addStar(*same, {0, 0}, 0, star, 1, r);
  // Index 1 is the bright layer, so the expected alpha is 1.
  EXPECT_EQ(same->sublayers()[1]->presentation(1).strokeColor, (Color{0, 0, 1, 1}));
}

}  // namespace
}  // namespace pg::fireworks
