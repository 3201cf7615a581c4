#pragma once
#include <functional>

#include "platform/random/random.h"
#include "scenes/shader/shader_uniforms.h"

namespace pg {

// Lightning inside the volcano's ash plume, scheduled at random into event slots:
// bursts of one to three bolts, one after the other, every 2.5 to 9 seconds (0.3 to
// 0.8 while `fastBursts` answers true). A slot holds (lean −1…1, start time, shape
// seed 0…100, 1) and is freed one second after its start.
class VolcanoLightning {
 public:
  VolcanoLightning(Random& random, std::function<bool()> fastBursts);

  // One step at time T (the scene's clock modulo one hour).
  void update(EventSlots& slots, double T);
  // When the next burst starts.
  double next() const { return next_; }

 private:
  Random& random_;
  std::function<bool()> fastBursts_;
  double next_ = 3;
};

}  // namespace pg
