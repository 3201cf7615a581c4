#pragma once
#include <memory>
#include <string_view>

#include "platform/canvas/bitmap.h"

namespace pg {

// A sponsor picture from file bytes (PNG or JPEG, at most maxImageBytes and
// `maxPixels` pixels), shrunk to at most `side` pixels a side, ready to be a layer's
// contents. None, with a log line, for anything else. Safe on any thread.
std::shared_ptr<const Bitmap> signPicture(std::string_view bytes, uint64_t maxPixels, int side);

// Averages blocks of pixels so that neither side exceeds `side`.
Image shrinkPicture(const Image& image, int side);

}  // namespace pg
