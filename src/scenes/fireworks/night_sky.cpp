/*
 * Paints the still sky from back to front: gradient, stars, then the blocks, which cover the stars
 * behind them, each followed by its own windows. Block and window sizes grow with `s`, as does the
 * number of stars, but star radii do not.
 */
#include "scenes/fireworks/night_sky.h"

#include <algorithm>
#include <cmath>

#include "platform/canvas/drawing.h"
#include "scenes/fireworks/show_layout.h"

namespace pg::fireworks {

std::optional<Bitmap> drawNightSky(Size size, double scale, double s, Random& random) {
  std::optional<Bitmap> bitmap = makeBitmap(size.width, size.height, scale);
  if (!bitmap) return std::nullopt;
  cairo_t* cr = bitmap->cairo();
  const double w = size.width, h = size.height, base = groundLine(h);

  axialGradient(
      cr, 0, base, 0, h,
      {{0, {0.07, 0.055, 0.09, 1}}, {0.25, {0.02, 0.025, 0.06, 1}}, {1, {0.006, 0.008, 0.025, 1}}},
      GradientExtend::before);

  const int stars = static_cast<int>(110 * s);
  for (int i = 0; i < stars; i++) {
    const double x = random.uniform(0, w), y = random.uniform(0.3 * h, h);
    const double r = random.uniform(0.4, 0.85);
    fillCircle(cr, x, y, r, {0.9, 0.92, 1, random.uniform(0.12, 0.35)});
  }

  // Each block moves x on by its own width, at least 14 × s, so `s` must be above zero for the
  // loop to end.
  for (double x = 0; x < w;) {
    const double bw = random.uniform(14, 46) * s;
    const double bh = random.uniform(4, 38) * s;
    // One extra point of width runs under the next block, so no sky shows at the seam.
    fillRect(cr, x, 0, bw + 1, base + bh, {0.012, 0.012, 0.02, 1});
    const int windows = static_cast<int>(random.below(4));
    for (int i = 0; i < windows; i++) {
      // The max keeps the range in order on narrow blocks: a width of 7 would give 3 to 3, and
      // gets 3 to 4.
      const double wx = x + random.uniform(3, std::max(4.0, bw - 4));
      const double wy = random.uniform(4, std::max(5.0, base + bh - 6));
      fillRect(cr, wx, wy, 1.6 * s, 1.6 * s, {1, 0.8, 0.5, random.uniform(0.15, 0.4)});
    }
    x += bw;
  }
  return bitmap;
}

}  // namespace pg::fireworks
