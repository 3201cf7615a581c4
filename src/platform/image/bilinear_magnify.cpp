/*
 * Enlarges pictures in two passes, across and then down, in integer arithmetic with weights out of
 * 256. For a new set of sizes, prepare tabulates which source pixels every output column and row
 * mixes; run then walks the output rows, gets one or two widened source rows from stretchedRow and
 * mixes them with blendRows. The tables stay valid while the sizes do, the widened rows only
 * within one call. The SSE2 and plain loops round alike, so both give the same bytes.
 */
#include "platform/image/bilinear_magnify.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pg {
namespace {

// Where destination pixel `i` of `dst` samples a source of `src` pixels, in
// 24.8 fixed point: (i + 0.5) * src / dst - 0.5, to the nearest step.
int64_t samplePoint(int i, int src, int dst) {
  const int64_t d = 2 * int64_t(dst);
  // The added dst is half of d, which makes the division round to the nearest step. Stretching 2
  // pixels to 4, i = 0 gives n = -508 and d = 8.
  const int64_t n = (2 * int64_t(i) + 1) * src * 256 - 256 * int64_t(dst) + dst;
  // Integer division truncates towards zero, so a negative n is floored by hand: -508 / 8 gives
  // -64, a quarter pixel before the first centre, where plain division would give -63.
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// The lower of the two source pixels and the upper one's weight (0..255), with
// the edges clamped as a texture's are.
void taps(int i, int src, int dst, int32_t& low, int32_t& high, uint32_t& weight) {
  const int64_t p = samplePoint(i, src, dst);
  const int64_t whole = p >> 8;
  if (whole < 0) {
    low = high = 0;
    weight = 0;
  } else if (whole >= src - 1) {
    // At the last pixel high must not become src, which would read past the row. The zero weight
    // also tells run not to fetch a row below the last.
    low = high = src - 1;
    weight = 0;
  } else {
    low = int32_t(whole);
    high = low + 1;
    weight = uint32_t(p & 255);
  }
}

uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint8_t blendByte(unsigned a, unsigned b, unsigned weight) {
  // The 128 rounds to nearest: a = 10, b = 20, weight = 64 gives (1920 + 1280 + 128) >> 8 = 13.
  // Weight 0 returns a unchanged.
  return uint8_t((a * (256 - weight) + b * weight + 128) >> 8);
}

#if defined(__SSE2__)
// Four 32-bit lanes of a * (256 - w) + b * w, rounded and shifted back to bytes
// and packed into 16 bytes.
__m128i blendPixels(__m128i a, __m128i b, __m128i w0, __m128i w1, __m128i w2, __m128i w3) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(128);
  // Interleaving puts each byte of a beside its partner in b, so one madd yields a * (256 - w) + b
  // * w. The weights must therefore hold 256 - w in the low half and w in the high one. Results
  // never exceed 255, so the packing cannot clip.
  const __m128i lo = _mm_unpacklo_epi8(a, b);
  const __m128i hi = _mm_unpackhi_epi8(a, b);
  auto one = [&](__m128i pairs, __m128i w) {
    return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, w), half), 8);
  };
  const __m128i p0 = one(_mm_unpacklo_epi8(lo, zero), w0);
  const __m128i p1 = one(_mm_unpackhi_epi8(lo, zero), w1);
  const __m128i p2 = one(_mm_unpacklo_epi8(hi, zero), w2);
  const __m128i p3 = one(_mm_unpackhi_epi8(hi, zero), w3);
  return _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
}
#endif

// One destination row from two stretched rows, `weight` of the second.
void blendRows(const uint8_t* a, const uint8_t* b, unsigned weight, uint8_t* out, int bytes) {
  if (weight == 0) {
    std::memcpy(out, a, size_t(bytes));
    return;
  }
  int i = 0;
#if defined(__SSE2__)
  const __m128i w = _mm_set1_epi32(int((weight << 16) | (256 - weight)));
  for (; i + 16 <= bytes; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), blendPixels(va, vb, w, w, w, w));
  }
#endif
  for (; i < bytes; i++) out[i] = blendByte(a[i], b[i], weight);
}

}  // namespace

void BilinearMagnifier::prepare(int sw, int sh, int dw, int dh) {
  if (sw == srcWidth_ && sh == srcHeight_ && dw == dstWidth_ && dh == dstHeight_) return;
  srcWidth_ = sw;
  srcHeight_ = sh;
  dstWidth_ = dw;
  dstHeight_ = dh;
  left_.resize(size_t(dw));
  right_.resize(size_t(dw));
  columnWeights_.resize(size_t(dw));
  for (int x = 0; x < dw; x++) {
    uint32_t w = 0;
    taps(x, sw, dw, left_[size_t(x)], right_[size_t(x)], w);
    columnWeights_[size_t(x)] = (w << 16) | (256 - w);
  }
  rowBelow_.resize(size_t(dh));
  rowWeight_.resize(size_t(dh));
  for (int y = 0; y < dh; y++) {
    int32_t above = 0;
    uint32_t w = 0;
    // The upper row is dropped because it is always rowBelow_ + 1 when the weight is not zero.
    taps(y, sh, dh, rowBelow_[size_t(y)], above, w);
    rowWeight_[size_t(y)] = uint16_t(w);
  }
  for (auto& row : rows_) row.assign(size_t(dw) * 4, 0);
}

const uint8_t* BilinearMagnifier::stretchedRow(const PixelRows& src, int y, int keep) {
  for (int s = 0; s < 2; s++)
    if (rowOf_[s] == y) return rows_[s].data();
  // Overwrites the slot that does not hold `keep`, so a pointer the caller already has to that row
  // stays valid.
  const int slot = rowOf_[0] == keep ? 1 : 0;
  rowOf_[slot] = y;
  uint8_t* out = rows_[slot].data();
  const uint8_t* in = src.data + ptrdiff_t(y) * src.stride;
  const int n = dstWidth_;
  int x = 0;
#if defined(__SSE2__)
  for (; x + 4 <= n; x += 4) {
    const int32_t* l = left_.data() + x;
    const int32_t* r = right_.data() + x;
    const __m128i a = _mm_setr_epi32(int(load32(in + 4 * l[0])), int(load32(in + 4 * l[1])),
                                     int(load32(in + 4 * l[2])), int(load32(in + 4 * l[3])));
    const __m128i b = _mm_setr_epi32(int(load32(in + 4 * r[0])), int(load32(in + 4 * r[1])),
                                     int(load32(in + 4 * r[2])), int(load32(in + 4 * r[3])));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columnWeights_.data() + x));
    // Each shuffle spreads one column's weight pair over four lanes, one for each channel of that
    // pixel.
    const __m128i px = blendPixels(a, b, _mm_shuffle_epi32(w, 0x00), _mm_shuffle_epi32(w, 0x55),
                                   _mm_shuffle_epi32(w, 0xaa), _mm_shuffle_epi32(w, 0xff));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), px);
  }
#endif
  for (; x < n; x++) {
    const uint8_t* a = in + 4 * left_[size_t(x)];
    const uint8_t* b = in + 4 * right_[size_t(x)];
    const unsigned w = columnWeights_[size_t(x)] >> 16;
    for (int c = 0; c < 4; c++) out[4 * x + c] = blendByte(a[c], b[c], w);
  }
  return out;
}

bool BilinearMagnifier::run(const PixelRows& src, const MutablePixelRows& dst) {
  if (!src.data || !dst.data || src.width <= 0 || src.height <= 0 || dst.width < src.width ||
      dst.height < src.height)
    return false;
  prepare(src.width, src.height, dst.width, dst.height);
  // The source's pixels are new on every call.
  rowOf_[0] = rowOf_[1] = -1;
  for (int y = 0; y < dst.height; y++) {
    const int below = rowBelow_[size_t(y)];
    const unsigned w = rowWeight_[size_t(y)];
    const uint8_t* a = stretchedRow(src, below, below + 1);
    // Going from 2 rows to 4, the output rows use source row 0 with weights 0, 64 and 192, then
    // row 1 with weight 0, so both source rows are stretched just once.
    const uint8_t* b = w > 0 ? stretchedRow(src, below + 1, below) : a;
    blendRows(a, b, w, dst.data + ptrdiff_t(y) * dst.stride, dst.width * 4);
  }
  return true;
}

}  // namespace pg
