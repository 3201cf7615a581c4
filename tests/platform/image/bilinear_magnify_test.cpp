/*
 * Checks an image enlarger against an independent double-precision model of bilinear sampling,
 * using pseudo-random RGBA bytes as pictures. One test compares output channel by channel over
 * awkward sizes, the next varies strides and reuses one magnifier for different sizes, and the
 * last feeds it input it must turn down. Images are handed over as pointer, width, height and
 * stride in bytes, so each test owns its buffers in vectors that outlive the call.
 */
#include "platform/image/bilinear_magnify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace pg {
namespace {

std::vector<uint8_t> noise(int w, int h, unsigned seed) {
  std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of a generator that wraps at 32 bits repeat after
    // short periods. The same seed gives the same picture on every run.
    b = uint8_t(seed >> 24);
  }
  return out;
}

// Texel-centre bilinear sampling with clamped edges, in doubles.
double reference(const std::vector<uint8_t>& src, int sw, int sh, int dw, int dh, int x, int y,
                 int c) {
  // Going from 5 to 11 pixels wide, x = 0 gives 0.5 * 5 / 11 - 0.5, about -0.27. The floor is -1
  // and fx about 0.73, and both neighbours clamp to texel 0, so the edge keeps its own colour.
  const double sx = (x + 0.5) * sw / dw - 0.5, sy = (y + 0.5) * sh / dh - 0.5;
  const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
  const double fx = sx - x0, fy = sy - y0;
  auto at = [&](int px, int py) {
    px = std::clamp(px, 0, sw - 1);
    py = std::clamp(py, 0, sh - 1);
    return double(src[(size_t(py) * size_t(sw) + size_t(px)) * 4 + size_t(c)]);
  };
  const double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
  const double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

struct Size {
  int sw, sh, dw, dh;
};

// Odd widths leave a tail the vector loop does not take; one-pixel sources
// clamp on both sides; equal sizes only copy.
TEST(BilinearMagnifier, MatchesTexelCentreSamplingWithinOneStep) {
  const Size sizes[] = {{5, 3, 11, 7}, {1, 1, 4, 4},   {2, 2, 2, 2},       {7, 5, 7, 13},
                        {3, 9, 17, 9}, {9, 4, 19, 10}, {86, 49, 192, 108}, {2, 1, 9, 3}};
  BilinearMagnifier magnifier;
  for (const Size& s : sizes) {
    SCOPED_TRACE(::testing::Message() << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh);
    const auto src = noise(s.sw, s.sh, unsigned(s.sw * 31 + s.dh));
    std::vector<uint8_t> dst(size_t(s.dw) * size_t(s.dh) * 4, 0);
    ASSERT_TRUE(
        magnifier.run({src.data(), s.sw, s.sh, s.sw * 4}, {dst.data(), s.dw, s.dh, s.dw * 4}));
    double worst = 0;
    for (int y = 0; y < s.dh; y++)
      for (int x = 0; x < s.dw; x++)
        for (int c = 0; c < 4; c++) {
          const double want = reference(src, s.sw, s.sh, s.dw, s.dh, x, y, c);
          const double got = dst[(size_t(y) * size_t(s.dw) + size_t(x)) * 4 + size_t(c)];
          worst = std::max(worst, std::abs(want - got));
        }
    EXPECT_LE(worst, 1.5) << "two roundings to bytes and weights in 256ths";
    // At equal sizes every sample falls on a texel centre with zero fractions, so the tolerance
    // above gives way to byte equality.
    if (s.sw == s.dw && s.sh == s.dh) {
      EXPECT_EQ(dst, src);
    }
  }
}

// A bottom-up source (negative stride) comes out flipped; rows of a padded
// destination keep their padding; a second, differently sized call is not
// confused by the first one's tables or rows.
TEST(BilinearMagnifier, FollowsStridesAndResizes) {
  const int sw = 6, sh = 4, dw = 13, dh = 9, pad = 8;
  const auto src = noise(sw, sh, 7);
  std::vector<uint8_t> flipped(src.size());
  for (int y = 0; y < sh; y++)
    std::copy_n(src.begin() + y * sw * 4, sw * 4, flipped.begin() + (sh - 1 - y) * sw * 4);
  BilinearMagnifier magnifier;
  std::vector<uint8_t> upright(size_t(dw) * dh * 4), fromFlipped(size_t(dw * 4 + pad) * dh, 0xab);
  ASSERT_TRUE(magnifier.run({src.data(), sw, sh, sw * 4}, {upright.data(), dw, dh, dw * 4}));
  // The pointer names the last stored row and the stride walks backwards: with 24-byte rows it
  // starts at offset 72 and steps by -24. That undoes the flip, so the result must equal the
  // upright one.
  ASSERT_TRUE(magnifier.run({flipped.data() + (sh - 1) * sw * 4, sw, sh, -sw * 4},
                            {fromFlipped.data(), dw, dh, dw * 4 + pad}));
  for (int y = 0; y < dh; y++) {
    const uint8_t* row = fromFlipped.data() + y * (dw * 4 + pad);
    EXPECT_TRUE(std::equal(row, row + dw * 4, upright.begin() + y * dw * 4)) << "row " << y;
    EXPECT_TRUE(std::all_of(row + dw * 4, row + dw * 4 + pad, [](uint8_t b) { return b == 0xab; }));
  }
  std::vector<uint8_t> small(3 * 3 * 4);
  // The width is 2 but the stride stays that of the 6-pixel source, so this reads its top left 2x2
  // corner.
  ASSERT_TRUE(magnifier.run({src.data(), 2, 2, sw * 4}, {small.data(), 3, 3, 12}));
  EXPECT_EQ(small[0], src[0]);  // a corner samples its own texel only
}

TEST(BilinearMagnifier, RefusesToShrinkOrEmptyInput) {
  const auto src = noise(8, 8, 3);
  std::vector<uint8_t> dst(16 * 16 * 4, 0x5a);
  BilinearMagnifier magnifier;
  // One refusal each for a narrower target, a lower target, a source of zero width and a null
  // source. The fill value shows afterwards that a refused call wrote nothing.
  EXPECT_FALSE(magnifier.run({src.data(), 8, 8, 32}, {dst.data(), 7, 16, 28}));
  EXPECT_FALSE(magnifier.run({src.data(), 8, 8, 32}, {dst.data(), 16, 4, 64}));
  EXPECT_FALSE(magnifier.run({src.data(), 0, 8, 32}, {dst.data(), 16, 16, 64}));
  EXPECT_FALSE(magnifier.run({nullptr, 8, 8, 32}, {dst.data(), 16, 16, 64}));
  EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == 0x5a; }));
}

}  // namespace
}  // namespace pg
