#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pg {

// Rows of 4-byte pixels (any channel order, premultiplied or not: every byte is
// filtered on its own). A negative stride walks the rows bottom up.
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

// Enlarges a picture as a GPU's bilinear filter does with clamped edges (texel
// centres, 8-bit weights), on the CPU: each source row is stretched once and
// neighbouring stretched rows are blended per output row, with SSE2 where there
// is. A software rasteriser samples four texels for each of two million pixels
// of a full-HD frame; this is several times cheaper.
//
// Keeps its tables and two stretched rows between calls, so a steady size
// allocates nothing. One owner at a time.
class BilinearMagnifier {
 public:
  // False, and nothing written, when the source is empty or larger than the
  // destination on either axis.
  bool run(const PixelRows& src, const MutablePixelRows& dst);

 private:
  void prepare(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
  // The source row `y` stretched to the destination's width, kept in one of two
  // slots; the slot holding row `keep` is not reused for it.
  const uint8_t* stretchedRow(const PixelRows& src, int y, int keep);

  int srcWidth_ = 0, srcHeight_ = 0, dstWidth_ = 0, dstHeight_ = 0;
  // Per destination column: the left and right source pixel and the weights
  // (256 - w, w) packed as two 16-bit halves.
  std::vector<int32_t> left_, right_;
  std::vector<uint32_t> columnWeights_;
  // Per destination row: the lower source row and its neighbour's weight w.
  std::vector<int32_t> rowBelow_;
  std::vector<uint16_t> rowWeight_;
  std::vector<uint8_t> rows_[2];
  int rowOf_[2] = {-1, -1};
};

}  // namespace pg
