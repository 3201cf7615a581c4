#include "desktop/x11/panel_struts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pg {
namespace {

// Two monitors side by side on a 3200x1224 root, the right one smaller and lower.
const PixelRect kLeft{0, 0, 1920, 1080};
const PixelRect kRight{1920, 200, 1280, 1024};
constexpr int kRootWidth = 3200, kRootHeight = 1224;

Strut bottom(uint32_t height, uint32_t fromX, uint32_t toX) {
  return {0, 0, 0, height, 0, 0, 0, 0, 0, 0, fromX, toX};
}

TEST(PanelStruts, EachMonitorGetsOnlyThePanelsOnItsOwnEdges) {
  struct Case {
    std::string name;
    std::vector<Strut> struts;
    EdgeInsets left;
    EdgeInsets right;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}, {}},
      // The right monitor's bottom edge is the root's: a 32 px panel there is 32.
      {"bottom panel on the right", {bottom(32, 1920, 3199)}, {}, {0, 0, 32, 0}},
      // The left monitor ends 144 px above the root's bottom; a strut must reach
      // past that gap to take anything from it.
      {"bottom panel on the left", {bottom(144 + 32, 0, 1919)}, {0, 0, 32, 0}, {}},
      {"top panel across both", {{0, 0, 28, 0, 0, 0, 0, 0, 0, 3199, 0, 0}}, {28, 0, 0, 0}, {}},
      {"left dock", {{64, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0}}, {0, 0, 0, 64}, {}},
      {"right dock", {{0, 48, 0, 0, 0, 0, 200, 1223, 0, 0, 0, 0}}, {}, {0, 48, 0, 0}},
      {"two bottom panels: the taller counts",
       {bottom(24, 1920, 3199), bottom(40, 2000, 2400)},
       {},
       {0, 0, 40, 0}},
      {"an empty range counts nowhere", {bottom(32, 3000, 2000)}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(strutInsets(kLeft, kRootWidth, kRootHeight, c.struts), c.left);
    EXPECT_EQ(strutInsets(kRight, kRootWidth, kRootHeight, c.struts), c.right);
  }
}

TEST(PanelStruts, ShortRecordsAreSkippedAndHugeOnesCappedAtTheMonitor) {
  EXPECT_EQ(strutInsets(kLeft, kRootWidth, kRootHeight, {{0, 0, 0, 32}}), EdgeInsets{});
  const EdgeInsets huge = strutInsets(kLeft, kRootWidth, kRootHeight, {bottom(90000, 0, 100)});
  EXPECT_EQ(huge.bottom, 1080);
}

}  // namespace
}  // namespace pg
