/*
 * Exercises arc-length trimming of paths, first through PathMeasure directly, then through
 * ShapeLayer, which keeps a trimmed result between calls. A TrimmedPath holds one flat point
 * array, and each run names a slice of it by first index and count.
 */
#include <gtest/gtest.h>

#include "platform/layers/path_trim.h"
#include "platform/layers/shape_layer.h"

namespace pg {
namespace {

// Copies one run out as a vector so it compares whole; at() throws if the run does not exist.
std::vector<Point> run(const TrimmedPath& t, size_t i) {
  const auto& r = t.runs.at(i);
  return {t.points.begin() + r.first, t.points.begin() + r.first + r.count};
}

// An L of length 10 + 10.
const Path kL = Path::polyline({{0, 0}, {10, 0}, {10, 10}});

TEST(PathTrim, CutsByArcLength) {
  PathMeasure m;
  m.reset(kL);
  EXPECT_DOUBLE_EQ(m.length(), 20);
  TrimmedPath t;
  // Fractions of the total length: 0.25 × 20 = 5 and 0.75 × 20 = 15, which is 5 up the second
  // side.
  m.trim(0.25, 0.75, t);
  ASSERT_EQ(t.runs.size(), 1u);
  EXPECT_EQ(run(t, 0), (std::vector<Point>{{5, 0}, {10, 0}, {10, 5}}));
  m.trim(0, 0.5, t);
  EXPECT_EQ(run(t, 0), (std::vector<Point>{{0, 0}, {10, 0}}));
  m.trim(0.6, 0.6, t);
  EXPECT_TRUE(t.runs.empty());
  m.trim(0.9, 0.1, t);
  EXPECT_TRUE(t.runs.empty());
  m.trim(-3, 7, t);  // clamped: the whole path
  EXPECT_EQ(run(t, 0), (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}}));
}

TEST(PathTrim, ClosedSubpathsAndSeveralSubpaths) {
  Path p;
  p.addRect({0, 0, 10, 10});  // 40 long, closed
  p.moveTo({100, 0});
  p.lineTo({140, 0});  // 40 long
  PathMeasure m;
  m.reset(p);
  TrimmedPath t;
  m.trim(0, 1, t);
  ASSERT_EQ(t.runs.size(), 2u);
  EXPECT_TRUE(t.runs[0].closed);
  EXPECT_EQ(t.runs[0].count, 4u);
  EXPECT_FALSE(t.runs[1].closed);
  // Across the boundary: the closing side of the square, then the line's first half.
  m.trim(0.4, 0.75, t);
  // 0.4 × 80 = 32, 2 into the side from (0, 10) to (0, 0); 0.75 × 80 = 60, 20 into the line.
  ASSERT_EQ(t.runs.size(), 2u);
  EXPECT_FALSE(t.runs[0].closed);
  EXPECT_EQ(run(t, 0), (std::vector<Point>{{0, 8}, {0, 0}}));
  EXPECT_EQ(run(t, 1), (std::vector<Point>{{100, 0}, {120, 0}}));
}

TEST(PathTrim, ShapeLayerRebuildsOnlyWhenPathOrTrimChanges) {
  auto s = ShapeLayer::make();
  s->setPath(kL);
  const TrimmedPath* first = &s->trimmed(0, 0.5);
  Point end = first->points.back();
  EXPECT_EQ(end, (Point{10, 0}));
  EXPECT_EQ(&s->trimmed(0, 0.5), first);
  EXPECT_EQ(s->trimmed(0, 0.75).points.back(), (Point{10, 5}));
  uint64_t version = s->pathVersion();
  s->setPath(kL);  // the same path: nothing happens
  EXPECT_EQ(s->pathVersion(), version);
  s->setPath(Path::polyline({{0, 0}, {0, 4}}));
  // The trim is the same as in the last call, so only the new path can move the end: 0.75 × 4 = 3.
  EXPECT_EQ(s->trimmed(0, 0.75).points.back(), (Point{0, 3}));
}

}  // namespace
}  // namespace pg
