/*
 * Creates Cairo image surfaces with a matching drawing context and converts their pixels to and
 * from RGBA images. Every new bitmap comes from withPixels(), which checks sizes, cleans up after
 * failures and sets the y-up transformation; makeBitmap() and bitmapFromImage() work out pixels
 * and then call it. A Bitmap owns both Cairo handles and hands them over when moved. Code that
 * touches the pixel memory directly has to flush the surface first, and mark it dirty after
 * writing.
 */
#include "platform/canvas/bitmap.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "platform/log/log.h"

namespace pg {

namespace {
// Cairo's own limit for image surfaces.
constexpr double kMaxSide = 32767;
}  // namespace

// Takes over the caller's references to both handles without adding its own, so the caller must
// not destroy them afterwards.
Bitmap::Bitmap(cairo_surface_t* surface, cairo_t* cr, int widthPx, int heightPx, double scale)
    : surface_(surface), cr_(cr), widthPx_(widthPx), heightPx_(heightPx), scale_(scale) {}

// The source is left with null handles and zero sizes, so its destructor frees nothing and data(),
// stride() and clear() still work on it. Its scale is kept, so width() and height() give 0 rather
// than dividing by zero.
Bitmap::Bitmap(Bitmap&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      cr_(std::exchange(other.cr_, nullptr)),
      widthPx_(std::exchange(other.widthPx_, 0)),
      heightPx_(std::exchange(other.heightPx_, 0)),
      scale_(other.scale_) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  // Without this test, assigning a bitmap to itself would release its own surface before taking
  // it.
  if (this != &other) {
    release();
    surface_ = std::exchange(other.surface_, nullptr);
    cr_ = std::exchange(other.cr_, nullptr);
    widthPx_ = std::exchange(other.widthPx_, 0);
    heightPx_ = std::exchange(other.heightPx_, 0);
    scale_ = other.scale_;
  }
  return *this;
}

Bitmap::~Bitmap() {
  release();
}

void Bitmap::release() {
  // The context goes first, then the surface it draws on. Each pointer is nulled as it is
  // destroyed, so a second call does nothing.
  if (cr_) cairo_destroy(std::exchange(cr_, nullptr));
  if (surface_) cairo_surface_destroy(std::exchange(surface_, nullptr));
}

const uint8_t* Bitmap::data() const {
  if (!surface_) return nullptr;
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_);
}

int Bitmap::stride() const {
  return surface_ ? cairo_image_surface_get_stride(surface_) : 0;
}

Image Bitmap::toImage() const {
  Image image = Image::blank(widthPx_, heightPx_);
  const uint8_t* src = data();
  if (image.empty() || src == nullptr) return image;
  int rowBytes = stride();
  for (int y = 0; y < heightPx_; ++y) {
    // Widened to size_t because the offset can pass the range of int: 32767 rows of 32767 pixels
    // at 4 bytes are 4,294,705,156 bytes.
    const uint8_t* row = src + size_t(y) * size_t(rowBytes);
    for (int x = 0; x < widthPx_; ++x) {
      uint32_t v;
      // Copied as a whole native word so that the shifts below give the right channels on either
      // byte order: 0x80402010 becomes the bytes 40 20 10 80.
      std::memcpy(&v, row + size_t(x) * 4, 4);
      uint8_t* p = image.pixel(x, y);
      p[0] = uint8_t(v >> 16);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v);
      p[3] = uint8_t(v >> 24);
    }
  }
  return image;
}

void Bitmap::clear() {
  if (!cr_) return;
  cairo_save(cr_);
  // Save and restore keep the caller's operator, but paint still obeys the current clip, so a clip
  // left on the context limits what is cleared.
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

std::optional<Bitmap> Bitmap::withPixels(int widthPx, int heightPx, double scale) {
  if (!std::isfinite(scale) || scale <= 0 || widthPx < 1 || heightPx < 1) return std::nullopt;
  if (widthPx > kMaxSide || heightPx > kMaxSide) {
    log("canvas: no bitmap of " + std::to_string(widthPx) + "x" + std::to_string(heightPx) +
        " pixels (too large)");
    return std::nullopt;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, widthPx, heightPx);
  // Cairo reports failure through an error object, never a null pointer, so the status must be
  // asked for and the object still destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    log(std::string("canvas: no bitmap: ") + cairo_status_to_string(cairo_surface_status(surface)));
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    log(std::string("canvas: no drawing context: ") + cairo_status_to_string(cairo_status(cr)));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  // Points, origin at the lower left, y up.
  cairo_translate(cr, 0, heightPx);
  // Must follow the translation, which is in pixels. With a height of 100 and scale 2, point (10,
  // 20) lands on pixel (20, 60).
  cairo_scale(cr, scale, -scale);
  return Bitmap(surface, cr, widthPx, heightPx, scale);
}

std::optional<Bitmap> makeBitmap(double width, double height, double scale) {
  if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(scale) || scale <= 0)
    return std::nullopt;
  // Rounded down, so a partial pixel is dropped: 33.4 points at scale 1.5 are 50.1 pixels, giving
  // 50, and width() then reports about 33.33.
  double w = std::floor(width * scale), h = std::floor(height * scale);
  if (w < 1 || h < 1) return std::nullopt;
  // Tested while still doubles, because converting a value too large for int would be undefined.
  if (w > kMaxSide || h > kMaxSide) {
    log("canvas: no bitmap of " + std::to_string(int64_t(w)) + "x" + std::to_string(int64_t(h)) +
        " pixels (too large)");
    return std::nullopt;
  }
  return Bitmap::withPixels(int(w), int(h), scale);
}

std::optional<Bitmap> bitmapFromImage(const Image& image, double scale, bool premultipliedAlready) {
  // The byte count must match the sides exactly, since the loop below reads four bytes for each
  // pixel without further checks.
  if (image.empty() || image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
    return std::nullopt;
  auto bitmap = Bitmap::withPixels(image.width, image.height, scale);
  if (!bitmap) return std::nullopt;
  cairo_surface_flush(bitmap->surface());
  uint8_t* dst = cairo_image_surface_get_data(bitmap->surface());
  int rowBytes = bitmap->stride();
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.pixel(x, y);
      uint32_t a = p[3], r = p[0], g = p[1], b = p[2];
      if (!premultipliedAlready) {
        // Adding 127 rounds to the nearest value: 255 at alpha 128 gives 32767 / 255, so 128. The
        // result never exceeds alpha, as premultiplied pixels require.
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      uint32_t v = a << 24 | r << 16 | g << 8 | b;
      std::memcpy(dst + size_t(y) * size_t(rowBytes) + size_t(x) * 4, &v, 4);
    }
  // Tells Cairo that the memory changed behind its back, so later drawing doesn't rely on stale
  // cached contents.
  cairo_surface_mark_dirty(bitmap->surface());
  return bitmap;
}

}  // namespace pg
