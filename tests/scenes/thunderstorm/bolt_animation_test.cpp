#include "scenes/thunderstorm/bolt_animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "platform/layers/frame_rate_range.h"

namespace pg::lightning {
namespace {

TEST(Chunks, RangesShareTheirBoundaryPoints) {
  struct Case {
    size_t n;
    int chunks;
    std::vector<std::pair<size_t, size_t>> expected;
  };
  const Case cases[] = {
      {10, 5, {{0, 3}, {2, 5}, {4, 7}, {6, 9}, {8, 10}}},
      {9, 3, {{0, 4}, {3, 7}, {6, 9}}},
      // Short branches: chunks of one point are left out.
      {2, 5, {{0, 2}}},
      {3, 5, {{0, 2}, {1, 3}}},
  };
  for (const Case& c : cases) {
    auto ranges = chunkRanges(c.n, c.chunks);
    ASSERT_EQ(ranges.size(), c.expected.size()) << c.n;
    for (size_t i = 0; i < ranges.size(); i++) {
      EXPECT_EQ(ranges[i].first, c.expected[i].first) << c.n << " chunk " << i;
      EXPECT_EQ(ranges[i].end, c.expected[i].second) << c.n << " chunk " << i;
    }
  }
  // The index is the chunk's place in the branch, also when earlier ones are left out.
  EXPECT_EQ(chunkRanges(2, 5)[0].index, 2);
  EXPECT_EQ(chunkRanges(3, 5)[0].index, 1);
  EXPECT_EQ(chunkRanges(3, 5)[1].index, 3);
}

TEST(Chunks, WidthsTaperDownTheChannel) {
  const double main[] = {2.6, 2.418, 2.236, 2.054, 1.872};
  for (int i = 0; i < 5; i++) EXPECT_NEAR(chunkWidth(0, i), main[i], 5e-4) << i;
  const double side[] = {1.4, 1.097, 0.793};
  for (int i = 0; i < 3; i++) EXPECT_NEAR(chunkWidth(1, i), side[i], 5e-4) << i;
  EXPECT_NEAR(chunkWidth(2, 2), 0.9 * (1 - 2.0 / 3 * 0.65), 1e-12);
  EXPECT_NEAR(chunkWidth(3, 0), 0.6, 1e-12);
}

TEST(Chunks, StartWhenTheLeaderReachesThem) {
  // Leader 0.4 s, ground strike on a 1000-point screen: from y 1010 to -10.
  ChunkTiming t = chunkTiming(0.4, 1010, 1020, 500, 300);
  EXPECT_NEAR(t.start, 0.4 * 510 / 1020, 1e-12);
  EXPECT_NEAR(t.start, 0.2, 1e-3);
  EXPECT_NEAR(t.duration, 0.4 * 200 / 1020, 1e-12);
  // Above the top and below the end clamp; a chunk going up still lasts 0.02 s.
  EXPECT_EQ(chunkTiming(0.4, 1010, 1020, 1100, 1050).start, 0);
  EXPECT_NEAR(chunkTiming(0.4, 1010, 1020, 1100, 1050).duration, 0.02, 1e-12);
  EXPECT_NEAR(chunkTiming(0.4, 1010, 1020, -20, -50).start, 0.4, 1e-12);
  EXPECT_NEAR(chunkTiming(0.4, 1010, 1020, 500, 600).duration, 0.02, 1e-12);
}

TEST(Chunks, StrokeStepsEveryThirtyMilliseconds) {
  struct Case {
    double duration;
    std::vector<double> steps;
  };
  const Case cases[] = {
      {0.02, {0, 0.5, 1}},
      {0.08, {0, 0.5, 1}},  // under 0.09 s: still three values
      {0.1, {0, 1.0 / 3, 2.0 / 3, 1}},
      {0.13, {0, 0.25, 0.5, 0.75, 1}},
  };
  for (const Case& c : cases) {
    auto s = strokeSteps(c.duration);
    ASSERT_EQ(s.size(), c.steps.size()) << c.duration;
    for (size_t i = 0; i < s.size(); i++) EXPECT_NEAR(s[i], c.steps[i], 1e-12);
  }
}

double strokeEndAt(const KeyframeAnimation& a, double t) {
  LayerValues model, out;
  model.strokeEnd = 0.5;  // never what the animation shows
  out = model;
  a.apply(t, a.beginTime, model, out, 0, true);
  return out.strokeEnd;
}

TEST(Chunks, ShortChunkJumpsThroughThreeValues) {
  const double t0 = 50;
  auto a = revealAnimation({0.3, 0.06}, t0);
  std::string why;
  ASSERT_TRUE(a.valid(why)) << why;
  EXPECT_EQ(a.calculationMode, CalculationMode::discrete);
  EXPECT_EQ(a.fillMode, FillMode::both);
  EXPECT_FALSE(a.removedOnCompletion);
  EXPECT_EQ(a.frameRateRange, fps30);
  EXPECT_DOUBLE_EQ(a.beginTime, 50.3);
  EXPECT_DOUBLE_EQ(a.duration, 0.06);
  // Hidden before its start (fill backwards), then three held values, then whole.
  struct Probe {
    double t, strokeEnd;
  };
  const Probe probes[] = {{49, 0},       {50.29, 0},    {50.305, 0}, {50.315, 0},
                          {50.325, 0.5}, {50.335, 0.5}, {50.345, 1}, {50.5, 1}};
  for (const Probe& p : probes) EXPECT_DOUBLE_EQ(strokeEndAt(a, p.t), p.strokeEnd) << p.t;
}

double opacityAt(const KeyframeAnimation& a, double t) {
  LayerValues model, out;
  model.opacity = 0.42;
  out = model;
  a.apply(t, a.beginTime, model, out, 0, true);
  return out.opacity;
}

TEST(Flash, KeyFramesAreSortedAndNormalised) {
  std::vector<FlashKey> keys = {{0, 0.2}, {0.5, 1}, {0.3, 0.6}, {2.5, 0.1}, {2, 0}, {0.3, 0.7}};
  auto a = flashAnimation(keys, 2, 10);
  std::string why;
  ASSERT_TRUE(a.valid(why)) << why;
  const std::vector<double> times = {0, 0.15, 0.15, 0.25, 1, 1};
  // Stable: the two keys at 0.3 s keep their order; past the end clamps to 1.
  const std::vector<double> values = {0.2, 0.6, 0.7, 1, 0, 0.1};
  ASSERT_EQ(a.keyTimes.size(), times.size());
  for (size_t i = 0; i < times.size(); i++) {
    EXPECT_DOUBLE_EQ(a.keyTimes[i], times[i]) << i;
    EXPECT_DOUBLE_EQ(std::get<double>(a.values[i]), values[i]) << i;
  }
  EXPECT_EQ(a.calculationMode, CalculationMode::linear);
  EXPECT_DOUBLE_EQ(a.beginTime, 10);
  EXPECT_DOUBLE_EQ(a.duration, 2);
  EXPECT_EQ(a.fillMode, FillMode::both);
  EXPECT_FALSE(a.removedOnCompletion);
  EXPECT_EQ(a.frameRateRange, fps30);
  // Linear between key frames, in layer time.
  EXPECT_NEAR(opacityAt(a, 10.15), 0.4, 1e-9);
  EXPECT_NEAR(opacityAt(a, 10.35), 0.775, 1e-9);
  EXPECT_NEAR(opacityAt(a, 10.4), 0.85, 1e-9);
  EXPECT_NEAR(opacityAt(a, 9), 0.2, 1e-12);
}

TEST(Flash, ShapeOfTheMainAndSideFlashes) {
  for (uint64_t seed = 1; seed <= 300; seed++) {
    Random random(seed);
    const double s = random.uniform(0.25, 0.55);
    const double flash = random.uniform(0.7, 1.3);
    Flash f = drawFlash(random, s, flash);
    EXPECT_DOUBLE_EQ(f.total, s + flash);
    // Dim leader, return stroke, first fall.
    ASSERT_GE(f.main.size(), 8u);
    EXPECT_EQ(f.main[0], (FlashKey{0, 0.22}));
    EXPECT_EQ(f.main[1], (FlashKey{s, 0.22}));
    EXPECT_EQ(f.main[2], (FlashKey{s + 0.02, 1.0}));
    EXPECT_EQ(f.main[3], (FlashKey{s + 0.12, 0.75}));
    // One or two re-strikes: a dip, then a peak 0.03 s later.
    const size_t restrikeKeys = f.main.size() - 4 - (f.main.size() % 2 ? 1 : 2);
    ASSERT_TRUE(restrikeKeys == 2 || restrikeKeys == 4) << seed;
    double g = s + 0.12;
    for (size_t i = 4; i < 4 + restrikeKeys; i += 2) {
      const double gap = f.main[i].time - g;
      EXPECT_GE(gap, 0.12 - 1e-12);
      EXPECT_LE(gap, 0.25 + 1e-12);
      EXPECT_GE(f.main[i].opacity, 0.35);
      EXPECT_LE(f.main[i].opacity, 0.5);
      EXPECT_NEAR(f.main[i + 1].time, f.main[i].time + 0.03, 1e-12);
      EXPECT_GE(f.main[i + 1].opacity, 0.8);
      EXPECT_LE(f.main[i + 1].opacity, 0.95);
      g = f.main[i + 1].time;
    }
    // The afterglow, when it fits before the end, then dark at the end.
    EXPECT_EQ(f.main.back(), (FlashKey{f.total, 0}));
    if (f.main.size() == 4 + restrikeKeys + 2) {
      const FlashKey& glow = f.main[f.main.size() - 2];
      EXPECT_DOUBLE_EQ(glow.time, std::max(g + 0.1, f.total - 0.35));
      EXPECT_DOUBLE_EQ(glow.opacity, 0.55);
    } else {
      EXPECT_GE(g + 0.1, f.total);
    }
    for (size_t i = 1; i < f.main.size(); i++) EXPECT_LE(f.main[i - 1].time, f.main[i].time);
    // The side branches flash once.
    ASSERT_EQ(f.side.size(), 5u);
    EXPECT_EQ(f.side[0], (FlashKey{0, 0.22}));
    EXPECT_EQ(f.side[1], (FlashKey{s, 0.22}));
    EXPECT_EQ(f.side[2], (FlashKey{s + 0.02, 0.7}));
    EXPECT_GE(f.side[3].time, s + 0.25);
    EXPECT_LE(f.side[3].time, s + 0.45);
    EXPECT_EQ(f.side[3].opacity, 0);
    EXPECT_EQ(f.side[4], (FlashKey{f.total, 0}));
  }
}

TEST(Flash, LateReStrikesStillEndDark) {
  // A short flash after two long re-strikes leaves no room for the afterglow; the
  // channel must not light up again once the animation has ended.
  int late = 0;
  for (uint64_t seed = 1; seed <= 400; seed++) {
    Random random(seed);
    Flash f = drawFlash(random, 0.3, 0.7);
    bool hasGlow = false;
    for (const FlashKey& k : f.main) hasGlow |= k.opacity == 0.55;
    late += !hasGlow;
    auto a = flashAnimation(f.main, f.total, 20);
    EXPECT_DOUBLE_EQ(opacityAt(a, 20 + f.total), 0) << seed;
    EXPECT_DOUBLE_EQ(opacityAt(a, 20 + f.total + 0.1), 0) << seed;
    EXPECT_DOUBLE_EQ(std::get<double>(a.values.back()), 0);
  }
  EXPECT_GT(late, 0);
}

}  // namespace
}  // namespace pg::lightning
