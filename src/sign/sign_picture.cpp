/*
 * Turns the bytes of a sponsor picture into a bitmap of limited size. signPicture checks the byte
 * count before decoding, hands the pixel limit to the decoder, and shrinks the result before the
 * bitmap is made; a failure at any of these steps gives null.
 */
#include "sign/sign_picture.h"

#include <algorithm>
#include <string>

#include "platform/image/decode_picture.h"
#include "platform/log/log.h"
#include "sign/sign_safety.h"

namespace pg {

Image shrinkPicture(const Image& image, int side) {
  if (image.empty() || side <= 0 || (image.width <= side && image.height <= side)) return image;
  // The factor is rounded up to a whole number so the longer side ends within `side`: 1000 x 600
  // at 512 gives 2, hence 500 x 300. A width of 1001 also gives 500, and the last column is
  // dropped.
  const int factor = (std::max(image.width, image.height) + side - 1) / side;
  Image out = Image::blank(std::max(1, image.width / factor), std::max(1, image.height / factor));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      // Straight alpha: colours are weighted by it so clear pixels do not darken edges.
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int dy = 0; dy < factor; ++dy)
        for (int dx = 0; dx < factor; ++dx) {
          const uint8_t* p = image.pixel(x * factor + dx, y * factor + dy);
          for (int c = 0; c < 3; ++c) sum[c] += uint64_t(p[c]) * p[3];
          sum[3] += p[3];
        }
      uint8_t* q = out.pixel(x, y);
      const uint64_t n = uint64_t(factor) * uint64_t(factor);
      // One opaque pixel of red 255 among three clear ones gives 65025 / 255 = 255, so red stays
      // full while alpha falls to 255 / 4 = 63. A fully clear block would divide by zero, so it
      // becomes black.
      for (int c = 0; c < 3; ++c) q[c] = sum[3] == 0 ? 0 : uint8_t(sum[c] / sum[3]);
      q[3] = uint8_t(sum[3] / n);
    }
  return out;
}

std::shared_ptr<const Bitmap> signPicture(std::string_view bytes, uint64_t maxPixels, int side) {
  if (bytes.size() > SignSafety::maxImageBytes) {
    log("sign: picture of " + std::to_string(bytes.size()) + " bytes is too large");
    return nullptr;
  }
  auto image = decodePicture(bytes, maxPixels, "sign picture");
  if (!image) return nullptr;
  auto bitmap = bitmapFromImage(shrinkPicture(*image, side), 1.0, false);
  if (!bitmap) {
    log("sign: picture cannot be made into a bitmap");
    return nullptr;
  }
  return std::make_shared<const Bitmap>(std::move(*bitmap));
}

}  // namespace pg
