#pragma once
#include <optional>

#include "platform/canvas/bitmap.h"
#include "platform/layers/geometry.h"
#include "platform/random/random.h"

namespace pg::fireworks {

// The still picture behind the show, drawn once: a night sky darkening upwards,
// 110 × s faint stars in its upper 70 % and a dark skyline of blocks with a few lit
// windows along the bottom. Nothing when the bitmap cannot be made.
std::optional<Bitmap> drawNightSky(Size size, double scale, double s, Random& random);

}  // namespace pg::fireworks
