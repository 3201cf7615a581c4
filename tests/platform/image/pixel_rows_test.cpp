#include "platform/image/pixel_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace pg {
namespace {

// Widths around the four pixels the vector loop takes at once; a negative
// destination stride turns the rows over.
TEST(CopySwappingRedBlue, ExchangesTheFirstAndThirdByteAndFollowsTheStrides) {
  for (int w : {1, 3, 4, 5, 9}) {
    SCOPED_TRACE(w);
    const int h = 3;
    std::vector<uint8_t> src(size_t(w) * h * 4);
    for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> dst(src.size(), 0);
    const ptrdiff_t stride = ptrdiff_t(w) * 4;
    copySwappingRedBlue({src.data(), w, h, stride}, {dst.data() + (h - 1) * stride, w, h, -stride});
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const uint8_t* in = &src[size_t(y * stride + x * 4)];
        const uint8_t* out = &dst[size_t((h - 1 - y) * stride + x * 4)];
        EXPECT_EQ(out[0], in[2]);
        EXPECT_EQ(out[1], in[1]);
        EXPECT_EQ(out[2], in[0]);
        EXPECT_EQ(out[3], in[3]);
      }
  }
  // Sizes that differ: nothing is written.
  std::vector<uint8_t> a(16, 9), b(16, 0);
  copySwappingRedBlue({a.data(), 2, 2, 8}, {b.data(), 4, 1, 16});
  EXPECT_EQ(b, std::vector<uint8_t>(16, 0));
}

}  // namespace
}  // namespace pg
