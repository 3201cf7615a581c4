/*
 * Runs a random schedule of bolts: each step first frees slots whose bolt is over, then, when a
 * burst is due, fills free slots and draws the time of the next burst.
 */
#include "scenes/shader/volcano_lightning.h"

#include "scenes/shader/free_slot.h"

namespace pg {

VolcanoLightning::VolcanoLightning(Random& random, std::function<bool()> fastBursts)
    : random_(random), fastBursts_(std::move(fastBursts)) {}

void VolcanoLightning::update(EventSlots& slots, double T) {
  for (Float4& slot : slots) {
    if (slot.w <= 0) continue;
    // A start far ahead only happens once the hourly time has wrapped.
    if (T - slot.y > 1 || slot.y - T > 5) slot = {};
  }
  // A wait of more than 30 s means the clock has wrapped: with next_ at 3603 and T at 1, a burst
  // starts at once.
  if (next_ > T && T >= next_ - 30) return;
  const int64_t bolts = 1 + random_.below(3);
  for (int64_t i = 0; i < bolts; i++) {
    const auto free = freeSlot(slots);
    if (!free) continue;
    const double gap = random_.uniform(0.15, 0.5);
    Float4& slot = slots[size_t(*free)];
    slot.x = random_.uniformf(-1, 1);
    slot.y = float(T + gap * double(i));
    slot.z = random_.uniformf(0, 100);
    slot.w = 1;
  }
  const bool fast = fastBursts_ && fastBursts_();
  next_ = T + (fast ? random_.uniform(0.3, 0.8) : random_.uniform(2.5, 9.0));
}

}  // namespace pg
