#pragma once
#include "platform/layers/geometry.h"
#include "platform/layers/layer.h"
#include "platform/random/random.h"

namespace pg::fireworks {

// The rising comet of a shell: a faint streak from the ground line `groundY`, a
// little to the side of `to`, wobbling up to it and slowing near the top, over
// `duration` seconds from `begin`; its tail catches up three quarters of the way
// and it fades over the last fifth.
void lift(Layer& layer, Point to, double duration, double begin, double groundY, double s,
          Random& random);

// The brief glow of a burst: a soft warm disc of 140 × s points, 0.35 s from `begin`.
void flash(Layer& layer, Point at, double begin, double s);

}  // namespace pg::fireworks
