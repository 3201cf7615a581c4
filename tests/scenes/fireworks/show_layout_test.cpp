#include "scenes/fireworks/show_layout.h"

#include <gtest/gtest.h>

namespace pg::fireworks {
namespace {

TEST(ShowLayoutTest, ScaleGrowsWithTheScreenAboveAFloor) {
  EXPECT_DOUBLE_EQ(sceneScale(491), 0.6);
  EXPECT_DOUBLE_EQ(sceneScale(300), 0.6);
  EXPECT_DOUBLE_EQ(sceneScale(982), 1);
  EXPECT_DOUBLE_EQ(sceneScale(1964), 2);
}

TEST(ShowLayoutTest, BurstsStayBelowTheMenuBarInTheMiddleBand) {
  struct Case {
    double height, menuBar;
    double lo, hi;
  } cases[] = {
      // 260 × s below the menu bar (with s growing with the height that is
      // always below 78 %).
      {2160, 25, 0.45 * 2160, 2160 - 25 - 260 * (2160 / 982.0)},
      {1000, 32, 450, 1000 - 32 - 260 * (1000 / 982.0)},
      // Short: the band shrinks to 45–48 %.
      {300, 25, 135, 144},
      // A very tall menu bar does the same.
      {1080, 500, 0.45 * 1080, 0.48 * 1080},
  };
  for (const Case& c : cases) {
    const BurstBand b = burstBand(c.height, c.menuBar, sceneScale(c.height));
    EXPECT_NEAR(b.lo, c.lo, 1e-9) << c.height;
    EXPECT_NEAR(b.hi, c.hi, 1e-9) << c.height;
  }
}

}  // namespace
}  // namespace pg::fireworks
