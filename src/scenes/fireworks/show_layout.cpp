/*
 * Works out the range of heights in which shells may burst.
 */
#include "scenes/fireworks/show_layout.h"

#include <algorithm>

namespace pg::fireworks {

BurstBand burstBand(double height, double menuBarHeight, double s) {
  // The floor of 0.48 keeps the top above the band's lower end at 0.45, however tall the menu bar.
  // With height 982, menu bar 30 and s 1, the top is 692.
  const double top =
      std::max(std::min(height - menuBarHeight - 260 * s, 0.78 * height), 0.48 * height);
  return {0.45 * height, top};
}

}  // namespace pg::fireworks
