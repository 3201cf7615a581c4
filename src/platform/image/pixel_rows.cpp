/*
 * Swaps the first and third byte of every pixel, four pixels at a time with SSE2 and singly for
 * the rest; if the sizes differ or a pointer is null, nothing is written.
 */
#include "platform/image/pixel_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pg {

void copySwappingRedBlue(const PixelRows& src, const MutablePixelRows& dst) {
  if (!src.data || !dst.data || src.width != dst.width || src.height != dst.height) return;
  for (int y = 0; y < src.height; y++) {
    const uint8_t* in = src.data + ptrdiff_t(y) * src.stride;
    uint8_t* out = dst.data + ptrdiff_t(y) * dst.stride;
    int x = 0;
#if defined(__SSE2__)
    const __m128i ga = _mm_set1_epi32(int(0xff00ff00u)), low = _mm_set1_epi32(0xff);
    for (; x + 4 <= src.width; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
      // Byte 0 is the lowest in the lane: 0x04030201 becomes 0x04010203.
      const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 16), low);
      const __m128i b = _mm_slli_epi32(_mm_and_si128(v, low), 16);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                       _mm_or_si128(_mm_and_si128(v, ga), _mm_or_si128(r, b)));
    }
#endif
    for (; x < src.width; x++) {
      // This overwrites byte 0 before it is read below, so source and destination must not share
      // memory.
      out[4 * x] = in[4 * x + 2];
      out[4 * x + 1] = in[4 * x + 1];
      out[4 * x + 2] = in[4 * x];
      out[4 * x + 3] = in[4 * x + 3];
    }
  }
}

}  // namespace pg
