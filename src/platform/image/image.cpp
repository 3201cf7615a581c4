/*
 * Creates, converts, stores and compares RGBA pictures held in memory. readPng takes its buffer
 * from Image::blank, so the pixel limit there also decides which files can be read. writePng
 * encodes the whole picture in memory before it touches the target. The alpha conversions work on
 * copies and leave their input alone.
 */
#include "platform/image/image.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/log/log.h"

namespace pg {
namespace {

// Larger pictures than this are refused rather than allocated (a 16K × 16K screen fits).
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

}  // namespace

Image Image::blank(int width, int height) {
  Image image;
  // The product is taken in 64 bits, since 65536 x 65536 would overflow an int. Exactly 16384 x
  // 16384 still passes; anything above the limit comes back empty, which callers must check.
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMaxPixels) return image;
  image.width = width;
  image.height = height;
  image.rgba.assign(size_t(width) * size_t(height) * 4, 0);
  return image;
}

Image unpremultiplied(const Image& image) {
  Image out = image;
  for (size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
    unsigned a = out.rgba[i + 3];
    // Opaque pixels are the same in both forms. Below, alpha 0 gives black instead of dividing by
    // zero, and a colour larger than its alpha is capped at 255. Colour 64 at alpha 128 becomes
    // (16320 + 64) / 128 = 128.
    if (a == 255) continue;
    for (size_t c = 0; c < 3; ++c)
      out.rgba[i + c] = a == 0 ? 0 : uint8_t(std::min(255u, (out.rgba[i + c] * 255u + a / 2) / a));
  }
  return out;
}

Image premultiplied(const Image& image) {
  Image out = image;
  for (size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
    unsigned a = out.rgba[i + 3];
    // Adding 127 rounds to nearest: 128 at alpha 128 gives 16511 / 255 = 64.
    for (size_t c = 0; c < 3; ++c) out.rgba[i + c] = uint8_t((out.rgba[i + c] * a + 127u) / 255u);
  }
  return out;
}

bool writePng(const Image& image, const std::filesystem::path& path) {
  if (image.empty() || image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
    log("png: refusing to write a malformed " + std::to_string(image.width) + "x" +
        std::to_string(image.height) + " picture to " + path.string());
    return false;
  }
  // A device or folder there is not ours to replace (as root, /dev/full would go).
  struct stat st {};
  // lstat does not follow links, so a symbolic link is refused too. A path that does not exist yet
  // fails the call and goes on to be written.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    log("png: " + path.string() + " is not a regular file; not writing over it");
    return false;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  std::string bytes;
  // This first pass only finds the size needed; the second fills the buffer, which is then cut to
  // the bytes written.
  bool ok = png_image_write_get_memory_size(png, size, 0, image.rgba.data(), 0, nullptr);
  if (ok) {
    bytes.resize(size);
    ok = png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgba.data(), 0, nullptr);
    bytes.resize(size);
  }
  if (!ok) {
    log("png: cannot encode " + path.string() + ": " + png.message);
    png_image_free(&png);
    return false;
  }
  // Beside it and renamed into place: a full disk leaves the previous picture.
  std::string error;
  if (!replaceFileAtomically(path, bytes, 0644, error)) {
    log("png: " + error);
    return false;
  }
  return true;
}

std::optional<Image> readPng(const std::filesystem::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    log("png: cannot read " + path.string() + ": " + png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  png.format = PNG_FORMAT_RGBA;
  // Sides are capped before the cast so that a huge one cannot turn negative. A capped side alone
  // exceeds the pixel limit, so blank returns an empty picture and nothing is allocated.
  Image image = Image::blank(int(std::min<png_uint_32>(png.width, 1u << 30)),
                             int(std::min<png_uint_32>(png.height, 1u << 30)));
  if (image.empty()) {
    log("png: " + path.string() + " is too large (" + std::to_string(png.width) + "x" +
        std::to_string(png.height) + ")");
    png_image_free(&png);
    return std::nullopt;
  }
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    log("png: cannot decode " + path.string() + ": " + png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

ImageDiff compareImages(const Image& a, const Image& b) {
  ImageDiff diff;
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) {
    diff.sameSize = false;
    diff.maxDiff = 255;
    diff.meanDiff = 255;
    return diff;
  }
  // Two empty pictures count as equal; going on would divide by zero.
  if (a.rgba.empty()) return diff;
  uint64_t sum = 0;
  int maxDiff = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) {
    int d = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    sum += uint64_t(d);
    maxDiff = std::max(maxDiff, d);
  }
  diff.maxDiff = maxDiff;
  // The mean is over bytes, not pixels: a single pixel off by 4 in one channel gives maxDiff 4 and
  // meanDiff 1.
  diff.meanDiff = double(sum) / double(a.rgba.size());
  return diff;
}

}  // namespace pg
