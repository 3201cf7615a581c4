#pragma once
#include "scenes/zoo/zoo_kind.h"

namespace pg {

// One animal of the zoo. Positions are the display's points, origin lower left;
// (x, y) is where the feet touch the ground (for a hanging monkey, the feet of the
// hanging body).
struct Animal {
  struct Box {
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  };
  struct Point {
    float x = 0, y = 0;
  };

  ZooKind kind = ZooKind::giraffe;
  float x = 0, y = 0;
  float size = 0;       // points; the drawing spans multiples of it
  float facing = 1;     // +1: the head points toward +x
  float speed = 0;      // points per second
  bool moving = false;  // walking, hopping, flying or climbing now
  float timer = 0;      // seconds until the next decision
  float gait = 0;       // phase of the stepping or flapping, radians
  float state = 0;      // the kind's pose, 0…1
  float seed = 0;       // fixed per animal, offsets its animations
  float alpha = 1;
  Box home;       // the area it keeps to, where used
  Point target;   // where a penguin or flamingo walks to
  float hop = 0;  // seconds into the current kangaroo hop
  bool leaving = false;
};

}  // namespace pg
