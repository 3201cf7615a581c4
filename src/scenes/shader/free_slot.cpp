#include "scenes/shader/free_slot.h"

#include <algorithm>

namespace pg {

std::optional<int> freeSlot(const EventSlots& ev, int limit) {
  int n = std::min(int(ev.size()), std::max(limit, 0));
  for (int i = 0; i < n; i++)
    if (ev[size_t(i)].w == 0.0f) return i;
  return std::nullopt;
}

}  // namespace pg
