#pragma once
#include <array>
#include <memory>

#include "platform/layers/animation.h"
#include "platform/layers/geometry.h"
#include "platform/layers/layer.h"
#include "platform/random/random.h"

namespace pg::sky {

// One streak: a straight line drawn from start to end, chased by its tail.
struct MeteorPath {
  Point start;
  Point end;
  double duration = 0;  // seconds
};

// Starts in the upper half, heads downwards at 27° to 153° below the horizontal.
MeteorPath drawMeteor(Random& random, Size screen);

// The two strokes of a streak, bottom to top; the tail starts to follow the head
// at `tailKey` of the flight.
struct MeteorPass {
  double lineWidth;
  double alpha;
  double tailKey;
};
inline constexpr std::array<MeteorPass, 2> kMeteorPasses{{{3.0, 0.15, 0.35}, {1.3, 0.9, 0.22}}};

// The head running out, the tail following and the fade, over the path's
// duration from `beginTime` (the layer's time).
AnimationGroup meteorAnimation(const MeteorPass& pass, double duration, double beginTime);

// A container the size of `bounds` holding the two passes, animated from
// `beginTime`; nothing of it shows before or after.
std::shared_ptr<Layer> buildMeteor(const MeteorPath& path, Rect bounds, double beginTime);

}  // namespace pg::sky
