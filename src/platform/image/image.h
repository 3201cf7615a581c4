#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace pg {

// An 8-bit RGBA picture, top row first, rows packed without padding. Whether the colour
// is premultiplied is the producer's business; readback from the GPU and from canvases
// hands out premultiplied pixels.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  // A transparent black picture, or an empty one when a side is not positive.
  static Image blank(int width, int height);

  bool empty() const { return width <= 0 || height <= 0; }
  uint8_t* pixel(int x, int y) { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
  const uint8_t* pixel(int x, int y) const {
    return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
  }
};

// Copies with the colour channels divided by / multiplied with alpha (rounded).
Image unpremultiplied(const Image& image);
Image premultiplied(const Image& image);

// Writes the bytes as they are (PNG stores straight alpha: unpremultiply first to view a
// premultiplied picture faithfully). False, with one log line, on failure.
bool writePng(const Image& image, const std::filesystem::path& path);

// Any PNG converted to 8-bit RGBA; none, with one log line, when the file is missing,
// corrupt or implausibly large.
std::optional<Image> readPng(const std::filesystem::path& path);

// Per-channel differences on the 0..255 scale. Pictures of different sizes differ
// completely: `sameSize` false and both values 255.
struct ImageDiff {
  bool sameSize = true;
  int maxDiff = 0;
  double meanDiff = 0;
};
ImageDiff compareImages(const Image& a, const Image& b);

}  // namespace pg
