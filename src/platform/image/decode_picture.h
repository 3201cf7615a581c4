#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/image/image.h"

namespace pg {

// PNG or JPEG bytes (told apart by their signatures) as 8-bit RGBA with straight
// alpha. None, with one log line naming `what`, for any other format, a corrupt
// picture, or one of more than `maxPixels` pixels: that is decided from the header,
// before the pixels are allocated, so a small file cannot demand gigabytes.
std::optional<Image> decodePicture(std::string_view bytes, uint64_t maxPixels,
                                   std::string_view what = "picture");

}  // namespace pg
