#include "scenes/shader/sun_flares.h"

#include "scenes/shader/free_slot.h"

namespace pg {

SunFlares::SunFlares(Random& random) : random_(random) {}

void SunFlares::update(EventSlots& slots, double T) {
  for (Float4& slot : slots) {
    if (slot.w <= 0) continue;
    // A start in the future only happens once the hourly time has wrapped.
    if (T - slot.y > 14 || T < slot.y - 1) slot = {};
  }
  if (next_ > T && T >= next_ - 60) return;
  if (const auto free = freeSlot(slots)) {
    Float4& slot = slots[size_t(*free)];
    slot.x = random_.uniformf(-0.32f, 0.32f);
    slot.y = float(T);
    slot.z = random_.uniformf(0.4f, 1.2f);
    slot.w = 1;
  }
  next_ = T + random_.uniform(8, 20);
}

}  // namespace pg
