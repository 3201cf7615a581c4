/*
 * Decides whether a comet exists, draws it as a sprite and works out where that sprite belongs in
 * the view. The sprite is drawn with its tail running right from the head, which is why placeComet
 * can aim it with a single angle. The drawing and the placement share the head anchor and the
 * sprite size.
 */
#include "scenes/stars/comet.h"

#include <algorithm>
#include <cmath>

#include "platform/canvas/drawing.h"

namespace pg::sky {

std::optional<Comet> pickComet(Random& random) {
  if (!(random.unit() < 0.6)) return std::nullopt;
  const double ra = orionRA + random.uniform(-45, 35);
  const double dec = random.uniform(-15, 25);
  return Comet{ra, dec};
}

Size cometSpriteSize(double screenHeight) {
  // A 982-point screen gives 150 × 54 points; at 500 points the 0.6 floor applies and gives 90 ×
  // 32.4.
  const double w = std::max(0.6, screenHeight / 982) * 150;
  return {w, 0.36 * w};
}

std::optional<Bitmap> drawCometSprite(double screenHeight, double scale) {
  const Size s = cometSpriteSize(screenHeight);
  auto bitmap = makeBitmap(s.width, s.height, scale);
  if (!bitmap) return std::nullopt;
  cairo_t* cr = bitmap->cairo();
  const double hx = cometHeadAnchor.x * s.width, hy = cometHeadAnchor.y * s.height;
  {
    CanvasPath tail;
    tail.moveTo(hx, hy + 2)
        .quadTo(0.5 * s.width, 0.6 * s.height, s.width, 0.95 * s.height)
        .lineTo(s.width, 0.3 * s.height)
        .quadTo(0.5 * s.width, 0.45 * s.height, hx, hy - 2)
        .close();
    // The clip keeps the gradient inside the tail's outline and must end with this block, or it
    // would cut off the head's glow.
    ClipScope clip(cr, tail);
    axialGradient(cr, hx, hy, s.width, hy, {{0, {0.85, 0.92, 1, 0.34}}, {1, {0.7, 0.8, 1, 0}}});
  }
  radialGlow(*bitmap, hx, hy, 9, 0.75, 0.95, 0.9, 0.5);
  fillCircle(cr, hx, hy, 1.4, {0.95, 1, 0.98, 0.95});
  return bitmap;
}

std::optional<CometPlacement> placeComet(const Comet& comet, double lst, const Camera& camera) {
  const Horizontal head = horizontal(comet.ra, comet.dec, lst);
  if (!(head.alt > -1)) return std::nullopt;
  const auto h = camera.project(head);
  // The tail's end is a fixed offset in the sky, so the angle on screen changes as the sky turns.
  const auto t = camera.project(horizontal(comet.ra + 2, comet.dec + 9, lst));
  if (!h || !t) return std::nullopt;
  return CometPlacement{*h, std::atan2(t->y - h->y, t->x - h->x)};
}

}  // namespace pg::sky
