#pragma once

namespace pg {

// Straight (not premultiplied) RGBA, each 0..1. Alpha 0 means "none" where a
// layer property is optional (no fill, no stroke, no background).
struct Color {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 0;
  static constexpr Color gray(double w, double alpha) { return {w, w, w, alpha}; }
  bool visible() const { return a > 0; }
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace pg
