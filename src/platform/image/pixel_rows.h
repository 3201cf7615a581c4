#pragma once
#include <cstddef>
#include <cstdint>

namespace pg {

// Rows of 4-byte pixels (any channel order, premultiplied or not). A negative
// stride walks the rows bottom up.
struct PixelRows {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;
};
struct MutablePixelRows {
  uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;
};

// Copies the pixels with their first and third bytes exchanged (RGBA to BGRA and
// back), row by row along each side's stride: a negative stride on one side turns
// the picture upside down. Both sides must have the same size.
void copySwappingRedBlue(const PixelRows& src, const MutablePixelRows& dst);

}  // namespace pg
