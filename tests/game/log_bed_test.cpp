/*
 * Checks how LogBed turns a place in the bed, a kind and the coordinates (u, v) into a scene
 * point. Bark kinds follow the log's axis with u and step across it with v, while ground kinds
 * take both as plain offsets. The static point() is tested for clamping and geometry, and Layout,
 * built once for an aspect, is held to its results exactly.
 */
#include "game/log_bed.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/mushroom_kind.h"
#include "platform/random/random.h"

namespace pg {
namespace {

constexpr int64_t kShiitake = 0;
constexpr int64_t kMatsutake = 5;

TEST(LogBed, SlotsOutsideTheBedSitOnTheEndLogs) {
  struct Row {
    int64_t slot;
    int64_t asSlot;
  };
  // Places clamp to 0 and 4: -100 gives the point of 0, and 7 that of 4.
  for (const Row& r : {Row{-1, 0}, Row{-100, 0}, Row{7, 4}, Row{5, 4}}) {
    for (int64_t kind : {kShiitake, kMatsutake}) {
      const LogBed::Point got = LogBed::point(r.slot, kind, 0.4f, 0.7f, 1.6f);
      const LogBed::Point want = LogBed::point(r.asSlot, kind, 0.4f, 0.7f, 1.6f);
      EXPECT_EQ(got.x, want.x) << "slot " << r.slot << " kind " << kind;
      EXPECT_EQ(got.y, want.y) << "slot " << r.slot << " kind " << kind;
    }
  }
}

TEST(LogBed, GroundKindsIgnoreTheLogsLeanAndHeight) {
  const LogBed::Point p = LogBed::point(2, kMatsutake, 0.0f, 0.1f, 1.6f);
  // Place 2 has its foot at 0.46, so x is 0.46 * 1.6 + 0 = 0.736, and v passes through unchanged
  // as y.
  EXPECT_NEAR(p.x, 0.736f, 1e-6);
  EXPECT_NEAR(p.y, 0.1f, 1e-7);
  const LogBed::Point q = LogBed::point(2, kMatsutake, -0.05f, 0.1f, 2.0f);
  EXPECT_NEAR(q.x, 0.46f * 2.0f - 0.05f, 1e-6);
}

TEST(LogBed, BarkCoordinatesRunFromFootToTopEnd) {
  for (float aspect : {1.0f, 1.6f, 2.4f}) {
    for (int i = 0; i < LogBed::count; ++i) {
      const LogBed::Log log = LogBed::log(i, aspect);
      EXPECT_FLOAT_EQ(log.bottom.x, LogBed::bx[size_t(i)] * aspect);
      // Only the foot scales with the aspect; the lean is added unscaled.
      EXPECT_FLOAT_EQ(log.top.x, LogBed::bx[size_t(i)] * aspect + LogBed::lean[size_t(i)]);
      const LogBed::Point foot = LogBed::point(i, kShiitake, 0, 0, aspect);
      EXPECT_FLOAT_EQ(foot.x, log.bottom.x);
      EXPECT_FLOAT_EQ(foot.y, LogBed::by[size_t(i)]);
      const LogBed::Point top = LogBed::point(i, kShiitake, 1, 0, aspect);
      EXPECT_FLOAT_EQ(top.x, log.top.x);
      EXPECT_FLOAT_EQ(top.y, LogBed::ty[size_t(i)]);
    }
  }
}

TEST(LogBed, PositiveVIsUpAndLeftByRadii) {
  for (int i = 0; i < LogBed::count; ++i) {
    const LogBed::Log log = LogBed::log(i, 1.6f);
    const LogBed::Point n = log.side();
    EXPECT_NEAR(std::hypot(n.x, n.y), 1.0, 1e-6);
    const float ax = log.top.x - log.bottom.x;
    const float ay = log.top.y - log.bottom.y;
    EXPECT_NEAR(n.x * ax + n.y * ay, 0.0, 1e-6);  // across the axis
    EXPECT_LT(n.x, 0);
    EXPECT_GT(n.y, 0);
    const LogBed::Point mid = LogBed::point(i, kShiitake, 0.5f, 0, 1.6f);
    const LogBed::Point off = LogBed::point(i, kShiitake, 0.5f, -0.8f, 1.6f);
    // side() has length 1, so v counts in radii: -0.8 moves the point 0.8 radii off the axis.
    EXPECT_NEAR(std::hypot(off.x - mid.x, off.y - mid.y), 0.8 * LogBed::rad[size_t(i)], 1e-6);
    EXPECT_GT(off.x, mid.x);  // negative v: lower right
  }
}

TEST(LogBed, LayoutGivesExactlyThePointsOfPoint) {
  Random random(7);
  for (float aspect : {1.6f, 1.333f, 2.37f}) {
    const LogBed::Layout bed(aspect);
    for (int n = 0; n < 2000; ++n) {
      // Runs from -2 to 6, past both ends of the bed, so clamping is compared as well.
      const int64_t slot = random.below(9) - 2;
      const int64_t kind = random.below(MushroomKind::count);
      const float u = random.uniformf(-0.2f, 1.2f);
      const float v = random.uniformf(-1.0f, 1.0f);
      const LogBed::Point a = bed.point(slot, kind, u, v);
      const LogBed::Point b = LogBed::point(slot, kind, u, v, aspect);
      // Exact equality on purpose: Layout has to reach the same floats as point(), not just come
      // close.
      ASSERT_EQ(a.x, b.x);
      ASSERT_EQ(a.y, b.y);
    }
  }
}

TEST(LogBed, OutOfTableKindsNeverIndexOutside) {
  // Kind -5 acts as 0, a bark kind, and 99 as 6, a ground kind.
  const LogBed::Point low = LogBed::point(1, -5, 0.3f, 0.2f, 1.6f);
  const LogBed::Point high = LogBed::point(1, 99, 0.3f, 0.2f, 1.6f);
  const LogBed::Point bark = LogBed::point(1, 0, 0.3f, 0.2f, 1.6f);
  const LogBed::Point ground = LogBed::point(1, 6, 0.3f, 0.2f, 1.6f);
  EXPECT_EQ(low.x, bark.x);
  EXPECT_EQ(high.x, ground.x);
  EXPECT_EQ(high.y, ground.y);
}

}  // namespace
}  // namespace pg
