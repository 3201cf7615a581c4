#include "scenes/thunderstorm/bolt_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pg::lightning {
namespace {

double dist(Point a, Point b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

TEST(Fractal, ShortSegmentIsKeptAndSevenPointsSplit) {
  // Several directions, so the displacement is checked along each segment's normal.
  struct Case {
    Point shortEnd, longEnd;
  };
  const Point a{100, 200};
  const Case cases[] = {
      {{106.9, 200}, {107, 200}},
      {{100, 193.1}, {100, 193}},
      {{93.1, 200}, {93, 200}},
      {{104.87, 204.87}, {104.95, 204.95}},  // 6.887 and 7.0004 long
  };
  for (const Case& c : cases) {
    Random random(7);
    auto shortLine = fractal(random, a, c.shortEnd, 0.3);
    ASSERT_EQ(shortLine.size(), 2u);
    EXPECT_EQ(shortLine[0], a);
    EXPECT_EQ(shortLine[1], c.shortEnd);

    const Point b = c.longEnd;
    auto split = fractal(random, a, b, 0.3);
    // Both halves are 3.5 long or more, but never 7: one midpoint exactly.
    ASSERT_EQ(split.size(), 3u) << b.x << "," << b.y;
    EXPECT_EQ(split.front(), a);
    EXPECT_EQ(split.back(), b);
    const Point mid = split[1];
    // On the perpendicular bisector, within rough × length of the chord.
    EXPECT_NEAR(dist(a, mid), dist(mid, b), 1e-9);
    const Point centre{(a.x + b.x) / 2, (a.y + b.y) / 2};
    EXPECT_LE(dist(centre, mid), 0.3 * dist(a, b) + 1e-9);
  }
}

// Distance from p to the segment a-b.
double toSegment(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  const double t =
      len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
  return dist(p, {a.x + t * dx, a.y + t * dy});
}

TEST(Simplified, KeepsWhatStraysFartherThanTheTolerance) {
  struct Case {
    const char* name;
    std::vector<Point> line;
    double tolerance;
    std::vector<Point> want;
  };
  const Case cases[] = {
      {"straight", {{0, 0}, {1, 1}, {2, 2}, {5, 5}}, 0.5, {{0, 0}, {5, 5}}},
      {"small jags go", {{0, 0}, {5, 0.4}, {10, -0.4}, {15, 0}}, 0.5, {{0, 0}, {15, 0}}},
      {"a large jag stays", {{0, 0}, {5, 1.6}, {10, 3}, {15, 0}}, 0.5, {{0, 0}, {10, 3}, {15, 0}}},
      {"no tolerance keeps all", {{0, 0}, {1, 1}, {2, 2}}, 0, {{0, 0}, {1, 1}, {2, 2}}},
      {"two points", {{0, 0}, {3, 4}}, 10, {{0, 0}, {3, 4}}},
      {"one point", {{3, 4}}, 1, {{3, 4}}},
      {"none", {}, 1, {}},
      // Coinciding ends: measured from that point, so the loop stays.
      {"loop", {{0, 0}, {4, 0}, {4, 4}, {0, 0}}, 1, {{0, 0}, {4, 0}, {4, 4}, {0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(simplified(c.line, c.tolerance), c.want) << c.name;
}

TEST(Simplified, ABoltChannelStaysWithinTheToleranceWithFewerPoints) {
  Random random(5);
  const auto line = fractal(random, {500, 1010}, {380, -10}, 0.16);
  size_t before = line.size();
  for (double tolerance : {0.5, 1.0, 2.2}) {
    const auto kept = simplified(line, tolerance);
    EXPECT_EQ(kept.front(), line.front());
    EXPECT_EQ(kept.back(), line.back());
    // Fewer the farther it may stray: under a third of them at a glow's 2.2.
    EXPECT_LT(kept.size(), before) << tolerance;
    before = kept.size();
    if (tolerance > 2) {
      EXPECT_LT(kept.size(), line.size() / 3);
    }
    // Every point of the channel lies within the tolerance of the kept line, and
    // the kept points are the channel's own, in order.
    size_t at = 0;
    for (const Point& k : kept) {
      while (at < line.size() && !(line[at] == k)) at++;
      ASSERT_LT(at, line.size()) << tolerance;
    }
    for (const Point& p : line) {
      double best = 1e9;
      for (size_t i = 1; i < kept.size(); i++)
        best = std::min(best, toSegment(p, kept[i - 1], kept[i]));
      EXPECT_LE(best, tolerance + 1e-9);
    }
  }
  // Not finite: nothing to measure against, and no endless split.
  const std::vector<Point> broken{{0, 0}, {NAN, 1}, {5, 5}, {10, NAN}, {12, 0}};
  const auto kept = simplified(broken, 1);
  EXPECT_EQ(kept.front(), broken.front());
  EXPECT_EQ(kept.back(), broken.back());
}

TEST(Fractal, LongLineEndsInSegmentsShorterThanSevenPoints) {
  Random random(11);
  const Point a{500, 1010}, b{380, -10};
  auto line = fractal(random, a, b, 0.16);
  EXPECT_EQ(line.front(), a);
  EXPECT_EQ(line.back(), b);
  // 1026 points of chord halved until under 7: at least 2^8 segments.
  EXPECT_GE(line.size(), 257u);
  for (size_t i = 1; i < line.size(); i++) EXPECT_LT(dist(line[i - 1], line[i]), 7.0);
  // Rough 0.16 keeps the line near its chord.
  for (const Point& p : line)
    EXPECT_LT(std::abs(p.x - (a.x + (b.x - a.x) * (a.y - p.y) / 1020)), 400);
}

TEST(Fractal, UnusableInputGivesTheEndsOnly) {
  Random random(1);
  auto line = fractal(random, {0, 0}, {NAN, 5}, 0.2);
  EXPECT_EQ(line.size(), 2u);
}

std::vector<Point> straight(Point a, Point b, size_t n) {
  std::vector<Point> pts;
  for (size_t i = 0; i < n; i++) {
    double f = double(i) / double(n - 1);
    pts.push_back({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
  }
  return pts;
}

TEST(Grow, StoppingRules) {
  struct Case {
    size_t points;
    int depth;
    bool forks;
  };
  const Case cases[] = {
      {8, 0, false},    // 8 points or fewer: no side branches
      {9, 0, true},     // the main channel always forks once it has 9
      {400, 3, false},  // depth 3 never forks
  };
  for (const Case& c : cases) {
    for (uint64_t seed = 1; seed <= 20; seed++) {
      Random random(seed);
      std::vector<Branch> out;
      grow(random, straight({300, 900}, {320, 100}, c.points), c.depth, out);
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out[0].depth, c.depth);
      EXPECT_EQ(out[0].points.size(), c.points);
      EXPECT_EQ(out.size() > 1, c.forks) << c.points << " points, depth " << c.depth;
    }
  }
}

// Counts the direct children of out[i]: the branches of depth + 1 until the next
// branch of the same depth or shallower.
size_t childrenOf(const std::vector<Branch>& out, size_t i) {
  size_t n = 0;
  for (size_t j = i + 1; j < out.size() && out[j].depth > out[i].depth; j++)
    if (out[j].depth == out[i].depth + 1) n++;
  return n;
}

TEST(Grow, ForkCountsPerDepthAndDepthFirstOrder) {
  int maxDepth = 0;
  bool sawNoFork[3] = {};
  for (uint64_t seed = 1; seed <= 200; seed++) {
    Random random(seed);
    std::vector<Branch> out;
    grow(random, fractal(random, {800, 1010}, {700, -10}, 0.16), 0, out);
    ASSERT_EQ(out[0].depth, 0);
    for (size_t i = 0; i < out.size(); i++) {
      const int d = out[i].depth;
      if (i > 0) {
        EXPECT_GE(d, 1);
        // Depth first: a branch follows its parent or an earlier branch's subtree.
        EXPECT_LE(d, out[i - 1].depth + 1);
      }
      maxDepth = std::max(maxDepth, d);
      const size_t k = childrenOf(out, i);
      const size_t hi[] = {9, 3, 1, 0};
      const size_t lo = d == 0 ? 4 : 0;
      if (out[i].points.size() <= 8) {
        EXPECT_EQ(k, 0u);
      } else {
        EXPECT_LE(k, hi[d]);
        EXPECT_GE(k, lo);
        if (k == 0 && d < 3) sawNoFork[d] = true;
      }
    }
  }
  EXPECT_EQ(maxDepth, 3);
  EXPECT_FALSE(sawNoFork[0]);
  EXPECT_TRUE(sawNoFork[1]);
  EXPECT_TRUE(sawNoFork[2]);
}

TEST(Grow, SideBranchesLeaveTheUpperPartAndHeadDown) {
  for (uint64_t seed = 1; seed <= 50; seed++) {
    Random random(seed);
    std::vector<Branch> out;
    const auto main = fractal(random, {400, 1010}, {600, -10}, 0.16);
    grow(random, main, 0, out);
    const size_t n = main.size();
    const size_t l = size_t(0.85 * double(n));
    for (size_t i = 1; i < out.size(); i++) {
      const Branch& b = out[i];
      // Downwards, at least 0.25 rad below the horizontal.
      const Point s = b.points.front(), e = b.points.back();
      const double phi = std::atan2(e.y - s.y, e.x - s.x);
      EXPECT_LE(phi, -0.25 + 1e-9);
      EXPECT_GE(phi, -2.891592653589793 - 1e-9);
      if (b.depth == 1) {
        // Forks at a point of the main channel with index 2 ... l - 1.
        auto it = std::find(main.begin(), main.end(), s);
        ASSERT_NE(it, main.end());
        const size_t idx = size_t(it - main.begin());
        EXPECT_GE(idx, 2u);
        EXPECT_LE(idx, l - 1);
      }
    }
  }
}

TEST(Grow, FixedForkCountsGiveTheFullTree) {
  // A long straight channel and always the most forks: 9 × (1 + 3 × (1 + 1)).
  Random random(3);
  std::vector<Branch> out;
  ForkCounts most{{9, 3, 1}, {9, 3, 1}};
  grow(random, fractal(random, {960, 3000}, {960, -10}, 0.05), 0, out, most);
  EXPECT_EQ(childrenOf(out, 0), 9u);
  size_t deepest = 0;
  for (const Branch& b : out) deepest += b.depth == 3;
  EXPECT_GT(deepest, 0u);
  EXPECT_LE(out.size(), 64u);
}

}  // namespace
}  // namespace pg::lightning
