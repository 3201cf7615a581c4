#pragma once

namespace pg {

// The std140 vectors uniform blocks and instance records are made of, byte for byte.
struct Float2 {
  float x = 0, y = 0;
};

struct Float4 {
  float x = 0, y = 0, z = 0, w = 0;
};

static_assert(sizeof(Float2) == 8);
static_assert(sizeof(Float4) == 16);

}  // namespace pg
