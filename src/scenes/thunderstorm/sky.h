#pragma once
#include <memory>

#include "platform/layers/color.h"
#include "platform/layers/geometry.h"
#include "platform/layers/layer.h"

namespace pg::lightning {

// The night behind the bolts, lighter towards the top.
inline constexpr Color kSkyBottom{0.02, 0.02, 0.05, 1};
inline constexpr Color kSkyTop{0.05, 0.04, 0.1, 1};

// The sky over `bounds` (points, `scale` pixels each). It never changes, so it is
// drawn once into an opaque picture of the screen's pixels, which a frame copies
// where a bolt changed instead of shading the gradient there again. Where no such
// picture can be had (a screen too large for one) a gradient layer draws it.
std::shared_ptr<Layer> makeSky(Rect bounds, double scale);

}  // namespace pg::lightning
