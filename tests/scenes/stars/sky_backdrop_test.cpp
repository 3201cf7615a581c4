#include "scenes/stars/sky_backdrop.h"

#include <gtest/gtest.h>

#include <vector>

namespace pg::sky {
namespace {

TEST(GroundBand, TopOfTheOutlineRoundedUpWithItsEdge) {
  struct Case {
    std::vector<Point> outline;
    double band;
  };
  const Size screen{100, 1000};
  const std::vector<Case> cases{
      {{{-10, -10}, {0, 50.2}, {10, 61}, {20, 40}, {110, -10}}, 62},
      // Off the screen's sides the horizon climbs: cut where it leaves the screen.
      {{{-10, -10}, {-10, 100}, {10, 60}, {90, 30}, {110, 110}, {130, -10}}, 81},
      {{{-10, -10}, {0, 1400}, {110, -10}}, 1000},
      {{{-10, -10}, {50, -30}, {110, -10}}, 1},
      {{}, 1},
  };
  for (size_t i = 0; i < cases.size(); i++)
    EXPECT_EQ(groundBandHeight(cases[i].outline, screen), cases[i].band) << i;
}

}  // namespace
}  // namespace pg::sky
