#include "platform/layers/timing_function.h"

#include <algorithm>
#include <cmath>

namespace pg {

namespace {

// One coordinate of the Bézier with end points 0 and 1.
double bezier(double a, double b, double s) {
  double u = 1 - s;
  return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

double bezierSlope(double a, double b, double s) {
  double u = 1 - s;
  return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1 - b);
}

}  // namespace

double TimingFunction::operator()(double t) const {
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  if (isLinear()) return t;
  double ax = std::clamp(x1, 0.0, 1.0), bx = std::clamp(x2, 0.0, 1.0);
  // Newton steps from s = t, falling back to bisection (x(s) is monotonic).
  double s = t;
  for (int i = 0; i < 8; i++) {
    double err = bezier(ax, bx, s) - t;
    if (std::abs(err) < 1e-9) return bezier(y1, y2, s);
    double d = bezierSlope(ax, bx, s);
    if (std::abs(d) < 1e-7) break;
    s -= err / d;
    if (s < 0 || s > 1) break;
  }
  double lo = 0, hi = 1;
  s = t;
  for (int i = 0; i < 60; i++) {
    double x = bezier(ax, bx, s);
    if (std::abs(x - t) < 1e-10) break;
    (x < t ? lo : hi) = s;
    s = (lo + hi) / 2;
  }
  return bezier(y1, y2, s);
}

}  // namespace pg
