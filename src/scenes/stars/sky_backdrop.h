#pragma once
#include <optional>
#include <span>
#include <vector>

#include "platform/canvas/bitmap.h"
#include "platform/layers/geometry.h"
#include "platform/random/random.h"
#include "scenes/stars/sky_math.h"

namespace pg::sky {

// The y of the southern horizon on screen (60 when it does not project).
double horizonHeight(const Camera& camera);

// The horizon from azimuth 80 to 280 on screen with a ragged edge: one closed
// outline from below the left edge, along the horizon, to below the right edge.
std::vector<Point> groundOutline(const Camera& camera, Random& random);

// How much of the screen's bottom the outline's ground covers within its width, edge
// included: the ground's bitmap is only that band, so frames blend no empty screen
// above it.
double groundBandHeight(std::span<const Point> outline, Size screen);

// The ground's silhouette filled in near black, in a bitmap the screen's width and
// the band's height.
std::optional<Bitmap> drawGroundBitmap(const Camera& camera, double scale, Random& random);

}  // namespace pg::sky
