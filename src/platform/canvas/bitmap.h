#pragma once
#include <cairo.h>

#include <cstdint>
#include <optional>

#include "platform/image/image.h"

namespace pg {

// A picture drawn on the CPU for a layer's contents: a Cairo image surface, ARGB32 with
// premultiplied alpha, rows top first. Its drawing context works in points with the
// origin at the lower left and y up, like the layers it is made for: the context's
// transformation maps point (x, y) to pixel (x × scale, heightPx − y × scale).
class Bitmap {
 public:
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap();

  // A transparent bitmap of exactly these pixels, `scale` pixels per point; nothing when
  // a side is below 1 or above 32767, the scale is not positive, or memory runs out.
  static std::optional<Bitmap> withPixels(int widthPx, int heightPx, double scale);

  int widthPx() const { return widthPx_; }
  int heightPx() const { return heightPx_; }
  double scale() const { return scale_; }
  // The pixel grid's size in points.
  double width() const { return widthPx_ / scale_; }
  double height() const { return heightPx_ / scale_; }

  // The drawing context (points, y up). Drawing code may change its state but should
  // leave it balanced (cairo_save/cairo_restore).
  cairo_t* cairo() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }

  // The pixels: 32-bit native-endian 0xAARRGGBB words, premultiplied, `stride()` bytes
  // per row, top row first. Finishes pending drawing first.
  const uint8_t* data() const;
  int stride() const;

  // RGBA bytes, premultiplied as stored, top row first.
  Image toImage() const;
  // Makes every pixel transparent black.
  void clear();

 private:
  Bitmap(cairo_surface_t* surface, cairo_t* cr, int widthPx, int heightPx, double scale);
  void release();

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int widthPx_ = 0;
  int heightPx_ = 0;
  double scale_ = 1;
};

// A transparent bitmap of (whole part of width × scale) by (whole part of height ×
// scale) pixels whose context is scaled so that callers draw in points. Nothing when a
// pixel side would be zero or negative, a value is not finite, the bitmap would be
// larger than 32767 pixels a side, or memory runs out.
std::optional<Bitmap> makeBitmap(double width, double height, double scale);

// A bitmap holding a picture, `scale` pixels per point. `premultipliedAlready` says
// whether the image's colours are premultiplied (PNG files are not).
std::optional<Bitmap> bitmapFromImage(const Image& image, double scale,
                                      bool premultipliedAlready = false);

}  // namespace pg
