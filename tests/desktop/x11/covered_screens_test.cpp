/*
 * Checks coveredScreens, which returns one flag per screen, in the order given, telling whether
 * the windows together hide all of it. Windows and screens share one coordinate space, and windows
 * may overlap or reach past a screen. A table covers two screens, then come an empty screen and a
 * long staircase of windows.
 */
#include "desktop/x11/covered_screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pg {
namespace {

// Two screens side by side, the right one smaller and lower, as X lays them out.
const PixelRect kLeft{0, 0, 1920, 1080};
// Spans x 1920 to 3199 and y 200 to 1223, so a 3200 by 1300 window at the origin covers both
// screens.
const PixelRect kRight{1920, 200, 1280, 1024};

struct Case {
  std::string name;
  std::vector<PixelRect> windows;
  bool left;
  bool right;
};

// The near misses leave a single line bare: halves covering 0 to 958 and 960 to 1919 miss column
// 959. The frame reaches all four edges, so a bounding box would wrongly call it covered.
TEST(CoveredScreens, JudgesEachScreenAlone) {
  const std::vector<Case> cases = {
      {"nothing open", {}, false, false},
      {"fullscreen on the left", {{0, 0, 1920, 1080}}, true, false},
      {"fullscreen on the right", {{1920, 200, 1280, 1024}}, false, true},
      {"one window spanning both", {{0, 0, 3200, 1300}}, true, true},
      {"maximized under a top panel", {{0, 0, 1920, 32}, {0, 32, 1920, 1048}}, true, false},
      {"maximized leaving a one-pixel row", {{0, 0, 1920, 32}, {0, 33, 1920, 1047}}, false, false},
      {"two tiled halves", {{0, 0, 960, 1080}, {960, 0, 960, 1080}}, true, false},
      {"tiled halves with a gap", {{0, 0, 959, 1080}, {960, 0, 960, 1080}}, false, false},
      {"four quarters overlapping",
       {{0, 0, 1000, 600}, {900, 0, 1020, 600}, {0, 500, 1000, 580}, {900, 500, 1020, 580}},
       true,
       false},
      {"frame around a hole",
       {{0, 0, 1920, 100}, {0, 980, 1920, 100}, {0, 0, 100, 1080}, {1820, 0, 100, 1080}},
       false,
       false},
      {"window sticking out of the left screen", {{-50, -50, 2000, 1200}}, true, false},
      {"window on the right above its top edge only", {{1920, 0, 1280, 200}}, false, false},
      {"right screen in two rows", {{1920, 200, 1280, 500}, {1920, 700, 1280, 524}}, false, true},
      {"empty rectangles count for nothing", {{0, 0, 0, 1080}, {0, 0, 1920, 0}}, false, false},
  };
  for (const Case& c : cases) {
    std::vector<bool> got = coveredScreens({kLeft, kRight}, c.windows);
    // Stops the test before a short result is indexed below.
    ASSERT_EQ(got.size(), 2u) << c.name;
    EXPECT_EQ(got[0], c.left) << c.name;
    EXPECT_EQ(got[1], c.right) << c.name;
  }
}

// With no pixels to leave bare, an empty screen would otherwise count as covered.
TEST(CoveredScreens, EmptyScreenIsNeverCovered) {
  std::vector<bool> got = coveredScreens({{0, 0, 0, 0}}, {{0, 0, 100, 100}});
  EXPECT_EQ(got, std::vector<bool>{false});
}

TEST(CoveredScreens, StaircaseOfManyWindows) {
  // Each window leaves the corner cell below-right of its own uncovered until the
  // last row closes it.
  std::vector<PixelRect> windows;
  // Forty rows of 27 fill the height of 1080, row i reaching x = 48 * (i + 1), so only the last
  // spans all 1920.
  for (int i = 0; i < 40; ++i) windows.push_back({0, i * 27, 48 * (i + 1), 27});
  EXPECT_EQ(coveredScreens({kLeft}, windows), std::vector<bool>{false});
  // Each row is continued from where it stopped to beyond the right edge; the last starts at 1920,
  // already off the screen.
  for (int i = 0; i < 40; ++i) windows.push_back({48 * (i + 1), i * 27, 1920, 27});
  EXPECT_EQ(coveredScreens({kLeft}, windows), std::vector<bool>{true});
}

}  // namespace
}  // namespace pg
