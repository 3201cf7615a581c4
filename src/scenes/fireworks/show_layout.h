#pragma once

namespace pg::fireworks {

// How much the show grows with the screen: 1 on a screen 982 points high, never
// below 0.6.
inline double sceneScale(double height) {
  return height / 982 > 0.6 ? height / 982 : 0.6;
}

// The top of the skyline's base band, where the comets start.
inline double groundLine(double height) {
  return 0.07 * height;
}

// The heights where shells burst: from 45 % of the screen up to 260 × s below the
// menu bar, but no higher than 78 % and, on a short screen, up to at least 48 %.
struct BurstBand {
  double lo = 0;
  double hi = 0;
};
BurstBand burstBand(double height, double menuBarHeight, double s);

}  // namespace pg::fireworks
