#pragma once
#include <optional>

#include "platform/canvas/bitmap.h"
#include "platform/layers/geometry.h"
#include "platform/random/random.h"
#include "scenes/stars/sky_math.h"

namespace pg::sky {

// The comet's head in the sky, degrees.
struct Comet {
  double ra = 0;
  double dec = 0;
};

// Six loops in ten have a comet, somewhere around Orion.
std::optional<Comet> pickComet(Random& random);

// The sprite's size in points on a screen `screenHeight` points high: 150 points
// wide on a 982-point screen, never below 90; the head sits at (0.06, 0.5) of it.
Size cometSpriteSize(double screenHeight);
inline constexpr Point cometHeadAnchor{0.06, 0.5};

// Head and tail, drawn once; none when the bitmap cannot be made.
std::optional<Bitmap> drawCometSprite(double screenHeight, double scale);

// Where the head shows and how the sprite turns (radians) so that its tail
// points away from the head along the comet's tail in the sky; none when the head
// is below −1° or the head or the tail's end does not project.
struct CometPlacement {
  Point head;
  double rotation = 0;
};
std::optional<CometPlacement> placeComet(const Comet& comet, double lst, const Camera& camera);

}  // namespace pg::sky
