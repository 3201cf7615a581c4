/*
 * Draws the dark ground under the sky as a bitmap just tall enough for it. The camera projects
 * points along the horizon, a random wobble roughens them, and the closed outline sets both the
 * bitmap's height and the shape filled in it. Coordinates are points, with y growing upwards from
 * the screen's bottom.
 */
#include "scenes/stars/sky_backdrop.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/canvas/drawing.h"

namespace pg::sky {

double horizonHeight(const Camera& camera) {
  const auto p = camera.project(0, 180);
  return p ? p->y : 60;
}

std::vector<Point> groundOutline(const Camera& camera, Random& random) {
  std::vector<Point> horizon;
  horizon.reserve(121);
  for (int i = 0; i <= 120; i++) {
    const double az = 80 + i * 200.0 / 120;
    if (dot(direction(0, az), camera.forward) < behindLimit) continue;
    if (const auto p = camera.project(0, az)) horizon.push_back(*p);
  }
  std::stable_sort(horizon.begin(), horizon.end(),
                   [](const Point& a, const Point& b) { return a.x < b.x; });

  std::vector<Point> outline;
  outline.reserve(horizon.size() + 2);
  outline.push_back({-10, -10});
  double o = 0;
  for (size_t j = 0; j < horizon.size(); j++) {
    // A bounded random walk, moved at every second point so that pairs share an offset: at 13, a
    // draw of +3 stops at 14.
    if (j % 2 == 0) o = std::clamp(o + random.uniform(-3, 3), -6.0, 14.0);
    outline.push_back({horizon[j].x, horizon[j].y + o});
  }
  outline.push_back({camera.size.width + 10, -10});
  return outline;
}

double groundBandHeight(std::span<const Point> outline, Size screen) {
  // The horizon climbs on either side off the screen: only what lies over it counts,
  // each edge cut where it leaves the screen.
  double top = 0;
  // The closing edge is left out: it joins the two corners at y = -10 and can't raise the top.
  for (size_t i = 0; i + 1 < outline.size(); i++) {
    Point a = outline[i], b = outline[i + 1];
    if (a.x > b.x) std::swap(a, b);
    const double x0 = std::max(a.x, 0.0), x1 = std::min(b.x, screen.width);
    if (x0 > x1) continue;
    // An edge from (-10, 0) to (10, 20) counts from x = 0, where its height is 10; the vertical
    // case avoids dividing by zero.
    const auto at = [&](double x) {
      return b.x == a.x ? std::max(a.y, b.y) : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    };
    top = std::max({top, at(x0), at(x1)});
  }
  // A pixel more for the edge's antialiasing, on whole points.
  return std::clamp(std::ceil(top) + 1, 1.0, std::max(screen.height, 1.0));
}

std::optional<Bitmap> drawGroundBitmap(const Camera& camera, double scale, Random& random) {
  const std::vector<Point> outline = groundOutline(camera, random);
  auto bitmap = makeBitmap(camera.size.width, groundBandHeight(outline, camera.size), scale);
  if (!bitmap) return std::nullopt;
  CanvasPath path;
  path.moveTo(outline.front().x, outline.front().y);
  for (size_t i = 1; i < outline.size(); i++) path.lineTo(outline[i].x, outline[i].y);
  path.close();
  fillPath(bitmap->cairo(), path, {0.005, 0.006, 0.012, 1});
  return bitmap;
}

}  // namespace pg::sky
