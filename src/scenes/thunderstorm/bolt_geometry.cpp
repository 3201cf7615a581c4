/*
 * Makes the jagged lines of a lightning bolt and thins them out for drawing. fractal() bends a
 * straight line by repeatedly shifting midpoints, and grow() uses it to hang shorter side branches
 * on a channel, recursively, appending each to one list. simplified() works on a finished line and
 * drops points that hardly change its shape.
 */
#include "scenes/thunderstorm/bolt_geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pg::lightning {
namespace {

void fractalInto(Random& random, Point a, Point b, double rough, std::vector<Point>& out) {
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  // Also ends the recursion for non-finite input.
  if (!(len >= kFractalMinLength)) {
    out.push_back(b);
    return;
  }
  const double offset = random.uniform(-1, 1) * len * rough;
  // Moves the midpoint at right angles to the line: at length 100 and roughness 0.16, by up to 16
  // points either way. Each half is then at most about 52.5 long, so the recursion shrinks towards
  // its end.
  const Point mid{(a.x + b.x) / 2 - (b.y - a.y) / len * offset,
                  (a.y + b.y) / 2 + (b.x - a.x) / len * offset};
  // Each call adds just its end point, so the shared midpoint appears once and the points run from
  // a to b.
  fractalInto(random, a, mid, rough, out);
  fractalInto(random, mid, b, rough, out);
}

// Never flatter than 0.25 rad below the horizontal, on either side.
constexpr double kSteepestLeft = -2.891592653589793;
constexpr double kFlattest = -0.25;

}  // namespace

std::vector<Point> fractal(Random& random, Point a, Point b, double rough) {
  std::vector<Point> out{a};
  fractalInto(random, a, b, rough, out);
  return out;
}

// The Douglas–Peucker method, with a list in place of recursion. For (0,0), (5,1), (10,0) the
// middle point lies 1 off the line: a tolerance of 0.5 keeps it, 2 drops it. A tolerance that is
// zero, negative or NaN returns the line whole.
std::vector<Point> simplified(std::span<const Point> line, double tolerance) {
  if (!(tolerance > 0) || line.size() <= 2) return {line.begin(), line.end()};
  std::vector<bool> keep(line.size(), false);
  keep.front() = keep.back() = true;
  // Stretches still to look at, as [first, last] with both ends kept.
  std::vector<std::pair<size_t, size_t>> todo{{0, line.size() - 1}};
  while (!todo.empty()) {
    const auto [first, last] = todo.back();
    todo.pop_back();
    const Point a = line[first], b = line[last];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    double farthest = 0;
    size_t at = first;
    for (size_t i = first + 1; i < last; i++) {
      const Point p = line[i];
      // Where both ends coincide there is no line to measure from, so the distance to that point
      // is used.
      const double d = len > 0
                           ? std::abs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / len
                           : std::hypot(p.x - a.x, p.y - a.y);
      if (d > farthest) {
        farthest = d;
        at = i;
      }
    }
    if (farthest > tolerance) {
      keep[at] = true;
      todo.push_back({first, at});
      todo.push_back({at, last});
    }
  }
  std::vector<Point> out;
  for (size_t i = 0; i < line.size(); i++)
    if (keep[i]) out.push_back(line[i]);
  return out;
}

// Adds the branch before its children, which gives the depth-first order. Depth 2 is the last to
// fork, so from depth 0 the deepest branch is 3. `points` stays a separate copy because the
// recursion may reallocate `into`.
void grow(Random& random, std::vector<Point> points, int depth, std::vector<Branch>& into,
          const ForkCounts& counts) {
  into.push_back(Branch{points, depth});
  const size_t n = points.size();
  if (depth > 2 || depth < 0 || n <= 8) return;
  const auto d = static_cast<size_t>(depth);
  const int lo = counts.lo[d];
  const int hi = std::max(counts.hi[d], lo);
  // Both limits are included: 1 and 3 give 1 + (0 to 2). Raising `hi` to `lo` keeps the argument
  // at least 1.
  const int k = lo + static_cast<int>(random.below(hi - lo + 1));
  if (k <= 0) return;
  const auto l = static_cast<int64_t>(std::floor(0.85 * static_cast<double>(n)));
  const Point last = points.back();
  for (int b = 0; b < k; b++) {
    // Forks start past the first two points and within the first 85 %. With 9 points, l is 7 and
    // i0 runs from 2 to 6; the size check above keeps l − 2 positive.
    const size_t i0 = 2 + static_cast<size_t>(random.below(l - 2));
    // Looking up to four points ahead evens out single jags in the direction.
    const size_t i1 = std::min(n - 1, i0 + 4);
    const Point p = points[i0];
    const double theta = std::atan2(points[i1].y - p.y, points[i1].x - p.x);
    double turn = random.uniform(0.35, 1.0);
    if ((random.next() >> 17) & 1) turn = -turn;
    double length = std::hypot(last.x - p.x, last.y - p.y) * random.uniform(0.15, 0.45);
    if (depth != 0) length *= 0.7;
    // y grows upwards, so negative angles descend. A heading of −0.9 turned by 1.0 gives 0.1,
    // which is clamped to −0.25.
    const double phi = std::clamp(theta + turn, kSteepestLeft, kFlattest);
    auto child =
        fractal(random, p, {p.x + length * std::cos(phi), p.y + length * std::sin(phi)}, 0.2);
    grow(random, std::move(child), depth + 1, into, counts);
  }
}

}  // namespace pg::lightning
