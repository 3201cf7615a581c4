#pragma once
#include <memory>
#include <vector>

#include "platform/layers/geometry.h"
#include "platform/layers/layer.h"
#include "platform/random/random.h"
#include "scenes/thunderstorm/bolt_animation.h"
#include "scenes/thunderstorm/bolt_geometry.h"

namespace pg::lightning {

// Everything random about one strike, drawn before any layer is made.
struct Bolt {
  double topY = 0;    // where the leader starts, above the screen
  double endY = 0;    // below the screen for a ground strike, else mid-air
  double leader = 0;  // seconds the leader takes to descend
  double flashTime = 0;
  std::vector<Branch> branches;  // the main channel first, then side branches depth first
  Flash flash;
  // Points the leader descends: the height it covers in `leader` seconds.
  double drop() const;
};

// A strike somewhere across a screen of the given size: from above the top edge,
// 60 % of them down to the ground, the rest ending in mid-air.
Bolt drawBolt(Random& random, Size size, const ForkCounts& counts = {});

// The two containers of a strike: the main channel above its side branches.
struct BoltLayers {
  std::shared_ptr<Layer> main;
  std::shared_ptr<Layer> side;
};

// Shape layers for every chunk of every branch (three strokes each, revealed top
// down), in containers of the given frame that flash; t0 is the strike's begin in
// the time of the layer they will join. The containers' own opacity is 0.
BoltLayers buildBoltLayers(const Bolt& bolt, Rect frame, double t0);

}  // namespace pg::lightning
