#pragma once
#include <optional>

#include "scenes/shader/shader_uniforms.h"

namespace pg {

// Index of the first free slot (w exactly 0) among the first `limit` slots. Scenes
// keep their placed events in the first 16 and may use later slots for other data,
// so a busy head answers none even when later slots are free. A negative limit
// counts as 0.
std::optional<int> freeSlot(const EventSlots& slots, int limit = 16);

}  // namespace pg
