/*
 * Builds figures from straight segments and measures them. The building calls work on the last
 * subpath, whose last point is where the next line or curve starts, so their order matters. Curves
 * are sampled into points as they are added, which makes length() and boundingBox() plain walks
 * over points.
 */
#include "platform/layers/path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pg {

namespace {

double distance(Point a, Point b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

// Enough straight pieces that the chord error stays well under a pixel.
int pieces(double hullLength) {
  // A hull 100 long gives 10 * 1.5 = 15 pieces; a zero length still gives 2, and anything just
  // above 1764 reaches the cap of 64.
  return std::clamp(static_cast<int>(std::ceil(std::sqrt(hullLength) * 1.5)), 2, 64);
}

}  // namespace

Path Path::polyline(std::span<const Point> points, bool closed) {
  Path p;
  if (points.empty()) return p;
  p.subpaths.push_back({{points.begin(), points.end()}, closed});
  return p;
}

void Path::moveTo(Point p) {
  // A lone point draws nothing yet, so a second move replaces it instead of leaving a one-point
  // subpath behind.
  if (!subpaths.empty() && subpaths.back().points.size() == 1 && !subpaths.back().closed) {
    subpaths.back().points[0] = p;
    return;
  }
  subpaths.push_back({{p}, false});
}

void Path::lineTo(Point p) {
  if (subpaths.empty()) subpaths.push_back({{Point{}}, false});
  // Drawing on after a close starts a new subpath at the closed one's first point, so the closed
  // figure stays as it was.
  if (subpaths.back().closed) {
    Point start = subpaths.back().points.front();
    subpaths.push_back({{start}, false});
  }
  subpaths.back().points.push_back(p);
}

void Path::quadCurveTo(Point c, Point e) {
  if (subpaths.empty()) moveTo({});
  Point s = subpaths.back().points.back();
  int n = pieces(distance(s, c) + distance(c, e));
  // Starts at 1 because s is already in the subpath; at i = n, u is 0 and the curve ends exactly
  // on e.
  for (int i = 1; i <= n; i++) {
    double t = static_cast<double>(i) / n, u = 1 - t;
    lineTo(
        {u * u * s.x + 2 * u * t * c.x + t * t * e.x, u * u * s.y + 2 * u * t * c.y + t * t * e.y});
  }
}

void Path::curveTo(Point c1, Point c2, Point e) {
  if (subpaths.empty()) moveTo({});
  Point s = subpaths.back().points.back();
  int n = pieces(distance(s, c1) + distance(c1, c2) + distance(c2, e));
  for (int i = 1; i <= n; i++) {
    double t = static_cast<double>(i) / n, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    lineTo({a * s.x + b * c1.x + c * c2.x + d * e.x, a * s.y + b * c1.y + c * c2.y + d * e.y});
  }
}

void Path::closeSubpath() {
  if (!subpaths.empty()) subpaths.back().closed = true;
}

void Path::addRect(Rect r) {
  subpaths.push_back({{{r.x, r.y}, {r.maxX(), r.y}, {r.maxX(), r.maxY()}, {r.x, r.maxY()}}, true});
}

bool Path::empty() const {
  return std::all_of(subpaths.begin(), subpaths.end(),
                     [](const Subpath& s) { return s.points.empty(); });
}

double Path::length() const {
  double total = 0;
  for (const Subpath& s : subpaths) {
    for (size_t i = 1; i < s.points.size(); i++) total += distance(s.points[i - 1], s.points[i]);
    // The closing segment is implied, not stored. A closed pair (0,0), (3,4) therefore counts out
    // and back: 10.
    if (s.closed && s.points.size() > 1) total += distance(s.points.back(), s.points.front());
  }
  return total;
}

Rect Path::boundingBox() const {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const Subpath& s : subpaths) {
    for (Point p : s.points) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
  }
  // Without a single point the bounds are still inverted infinities.
  if (x0 > x1) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace pg
