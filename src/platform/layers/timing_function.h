#pragma once

namespace pg {

// Maps the linear progress of an animation (0..1) onto eased progress: a cubic
// Bézier from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2).
struct TimingFunction {
  double x1 = 0;
  double y1 = 0;
  double x2 = 1;
  double y2 = 1;

  static constexpr TimingFunction linear() { return {0, 0, 1, 1}; }
  static constexpr TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
  static constexpr TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
  static constexpr TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
  // The curve implicit animations use by default elsewhere.
  static constexpr TimingFunction standard() { return {0.25, 0.1, 0.25, 1}; }

  bool isLinear() const { return x1 == y1 && x2 == y2; }
  // Eased progress for `t` in 0..1 (clamped). Control x values outside 0..1 are
  // clamped so that the curve stays a function of time.
  double operator()(double t) const;
  friend bool operator==(const TimingFunction&, const TimingFunction&) = default;
};

}  // namespace pg
