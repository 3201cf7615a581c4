/*
 * Keeps a gradient's stops and works out its colour at a given position. The setters trim or drop
 * unusable lists before storing them, and location() settles a stop's position only when asked, so
 * colours and locations can be set in either order.
 */
#include "platform/layers/gradient_layer.h"

#include <algorithm>
#include <cmath>

#include "platform/log/log.h"

namespace pg {

void GradientLayer::setColors(std::vector<Color> colors) {
  if (colors.size() > kMaxStops) {
    log("layers: a gradient keeps only its first " + std::to_string(kMaxStops) + " colours");
    colors.resize(kMaxStops);
  }
  assign(colors_, colors);
}

void GradientLayer::setLocations(std::vector<double> locations) {
  for (size_t i = 0; i < locations.size(); i++) {
    if (!std::isfinite(locations[i]) || (i > 0 && locations[i] < locations[i - 1])) {
      log("layers: gradient locations are not ascending; spacing the colours evenly");
      locations.clear();
      break;
    }
  }
  if (locations.size() > kMaxStops) locations.resize(kMaxStops);
  assign(locations_, locations);
}

double GradientLayer::location(size_t i) const {
  if (locations_.size() == colors_.size() && i < locations_.size()) return locations_[i];
  return colors_.size() > 1 ? static_cast<double>(i) / static_cast<double>(colors_.size() - 1) : 0;
}

Color GradientLayer::colorAt(double t) const {
  size_t n = colors_.size();
  if (n == 0) return {};
  if (t < location(0)) return drawsBeforeStart_ ? colors_[0] : Color{};
  if (t > location(n - 1)) return drawsAfterEnd_ ? colors_[n - 1] : Color{};
  for (size_t i = 0; i + 1 < n; i++) {
    double a = location(i), b = location(i + 1);
    if (t <= b) {
      // Two stops at one position make a hard edge: f is 1, which avoids dividing by zero. Between
      // stops at 0 and 0.5, t = 0.25 gives f = 0.5.
      double f = b > a ? (t - a) / (b - a) : 1;
      const Color &p = colors_[i], &q = colors_[i + 1];
      return {p.r + (q.r - p.r) * f, p.g + (q.g - p.g) * f, p.b + (q.b - p.b) * f,
              p.a + (q.a - p.a) * f};
    }
  }
  // A single colour has no segment to search and ends up here when t is exactly on its stop.
  return colors_[n - 1];
}

}  // namespace pg
