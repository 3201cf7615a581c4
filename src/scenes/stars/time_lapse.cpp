/*
 * Turns the sky angle and runs the fade: steady until `fadeFrom`, down to zero, a jump back to
 * `loopFrom`, then up to one.
 */
#include "scenes/stars/time_lapse.h"

#include "scenes/stars/sky_math.h"

namespace pg::sky {

bool TimeLapse::step(double dt) {
  clock += dt;
  lst += timeLapse * dt * siderealDegPerSecond;
  if (fade == 0) {
    if (!(lst > fadeFrom)) return false;
    fade = -1;
  }
  // A step of 1/15 s changes opacity by 1/45.
  opacity += float(dt / fadeSeconds) * fade;
  bool restarted = false;
  if (opacity <= 0) {
    opacity = 0;
    fade = 1;
    lst = loopFrom;
    restarted = true;
  }
  if (opacity >= 1) {
    opacity = 1;
    fade = 0;
  }
  return restarted;
}

}  // namespace pg::sky
