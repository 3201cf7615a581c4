#pragma once
#include <array>
#include <span>
#include <vector>

#include "platform/layers/geometry.h"
#include "platform/random/random.h"

namespace pg::lightning {

// One stroke of a bolt: the main channel (depth 0) or a side branch (1 to 3,
// ever finer), as a polyline in content coordinates (y up).
struct Branch {
  std::vector<Point> points;
  int depth = 0;
};

// Segments shorter than this are not split any more.
inline constexpr double kFractalMinLength = 7;

// A jagged line from a to b by midpoint displacement: each segment of at least
// kFractalMinLength points is split at its middle, pushed sideways along the left
// normal by up to `rough` × its length. The result starts with a and ends with b.
std::vector<Point> fractal(Random& random, Point a, Point b, double rough);

// The points of `line` a stroke needs when it may stray up to `tolerance` points
// from it (Douglas-Peucker): the first and last always, and every point that lies
// farther than that from the chord of the points kept around it. A tolerance of 0
// or less keeps every point.
std::vector<Point> simplified(std::span<const Point> line, double tolerance);

// How many side branches a branch of each depth may fork, inclusive; the last
// depth forks none.
struct ForkCounts {
  std::array<int, 3> lo{4, 0, 0};
  std::array<int, 3> hi{9, 3, 1};
};

// Appends the branch, then its side branches depth first. Branches of 8 points or
// fewer and those deeper than 2 fork nothing. Side branches leave at a point of the
// upper 85 % of the parent and always head downwards.
void grow(Random& random, std::vector<Point> points, int depth, std::vector<Branch>& into,
          const ForkCounts& counts = {});

}  // namespace pg::lightning
