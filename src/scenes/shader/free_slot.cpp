/*
 * Finds the lowest free event slot by a linear scan, with the limit clamped to the array's size.
 */
#include "scenes/shader/free_slot.h"

#include <algorithm>

namespace pg {

std::optional<int> freeSlot(const EventSlots& slots, int limit) {
  int n = std::min(int(slots.size()), std::max(limit, 0));
  for (int i = 0; i < n; i++)
    if (slots[size_t(i)].w == 0.0f) return i;
  return std::nullopt;
}

}  // namespace pg
