#pragma once
#include <cmath>

#include "platform/layers/geometry.h"

namespace pg {

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // This transform after `o`.
  Affine operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  // How much lengths grow (exact for rotations with uniform scale).
  double scaleFactor() const { return std::sqrt(std::abs(a * d - b * c)); }
  bool axisAligned() const { return b == 0 && c == 0; }

  static Affine scaling(double s) { return {s, 0, 0, s, 0, 0}; }
};

}  // namespace pg
