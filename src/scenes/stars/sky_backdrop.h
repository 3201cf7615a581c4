#pragma once
#include <optional>
#include <vector>

#include "platform/canvas/bitmap.h"
#include "platform/layers/geometry.h"
#include "platform/random/random.h"
#include "scenes/stars/sky_math.h"

namespace pg::sky {

// The y of the southern horizon on screen (60 when it does not project).
double horizonHeight(const Camera& camera);

// Night sky from the horizon's dusky violet up to near black; below the
// horizon the lowest colour.
std::optional<Bitmap> drawSkyBitmap(const Camera& camera, double scale);

// The horizon from azimuth 80 to 280 on screen with a ragged edge: one closed
// outline from below the left edge, along the horizon, to below the right edge.
std::vector<Point> groundOutline(const Camera& camera, Random& random);

// The ground's silhouette filled in near black.
std::optional<Bitmap> drawGroundBitmap(const Camera& camera, double scale, Random& random);

}  // namespace pg::sky
