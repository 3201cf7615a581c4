#pragma once
#include <string>

#include "platform/image/image.h"

namespace pg::testing {

// An opaque colour ramp of w x h.
Image gradient(int w, int h);
// The picture as PNG or JPEG file bytes.
std::string pngBytes(const Image& img);
std::string jpegBytes(const Image& img);
// The picture as a PNG of exactly `total` bytes (a private chunk fills it up).
std::string pngPaddedTo(const Image& img, size_t total);
// A genuine, valid PNG: 30000 x 30000 one-bit grey, all black. About 100 KB on the
// wire, 3.6 GB as RGBA.
std::string pngBomb();

}  // namespace pg::testing
