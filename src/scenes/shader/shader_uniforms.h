#pragma once
#include <array>
#include <cstddef>

#include "platform/gpu/std140.h"

namespace pg {

// Small records a scene posts to its shader; a slot whose w is 0 is free, and a
// scene frees a slot by zeroing all four components.
using EventSlots = std::array<Float4, 72>;

// The shader's uniform block `U` (std140, 75 vec4), byte for byte.
struct ShaderUniforms {
  Float4 frame;    // display width, height (points), time (clock mod 3600), opacity
  Float4 surface;  // drawable width, height (pixels), the scene's two values
  Float4 record;   // the scene's own record
  EventSlots slots;
};

static_assert(sizeof(ShaderUniforms) == 1200);
static_assert(offsetof(ShaderUniforms, frame) == 0);
static_assert(offsetof(ShaderUniforms, surface) == 16);
static_assert(offsetof(ShaderUniforms, record) == 32);
static_assert(offsetof(ShaderUniforms, slots) == 48);
static_assert(sizeof(EventSlots) == 72 * 16);

}  // namespace pg
