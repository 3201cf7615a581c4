#pragma once

namespace pg::deepsea {

// One animal (or bubble) of the deep-sea scene. Points, origin lower left, y up.
struct Creature {
  float x = 0, y = 0;    // centre
  float vx = 0, vy = 0;  // points per second
  float distance = 1;    // 0.35 nearest … 1 farthest; sizes and speeds are divided by it
  float size = 0;        // half-extent before the kind's aspect
  float kind = 0;        // 0…12, compared exactly
  float phase = 0;       // 0…1, desynchronises animations
  float age = 0;         // seconds since it appeared
  float life = 90;       // seconds after which it goes
  float rot = 0;         // radians
  float spin = 0;        // radians per second
  float facing = 1;      // +1: head toward −x (swims left)
  float r = 0, g = 0, b = 0;
};

}  // namespace pg::deepsea
