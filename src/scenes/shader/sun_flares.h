#pragma once
#include "platform/random/random.h"
#include "scenes/shader/shader_uniforms.h"

namespace pg {

// Flares on the Sun's limb, scheduled at random into event slots every 8 to 20
// seconds. A slot holds (angle from straight up −0.32…0.32 rad, start time, strength
// 0.4…1.2, 1) and is freed 14 seconds after its start; when no slot is free the flare
// is skipped and the schedule moves on.
class SunFlares {
 public:
  explicit SunFlares(Random& random);

  // One step at time T (the scene's clock modulo one hour).
  void update(EventSlots& slots, double T);
  // When the next flare starts.
  double next() const { return next_; }

 private:
  Random& random_;
  double next_ = 4;
};

}  // namespace pg
