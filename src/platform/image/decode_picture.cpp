/*
 * Turns encoded picture bytes into an RGBA Image. The entry point looks at the leading bytes and
 * hands the whole buffer to libpng or libjpeg. Both paths follow the same order: read the header,
 * check the pixel count, allocate the Image, then decode into it. A failure is logged under the
 * caller's label and comes back as nullopt. libjpeg reports fatal errors through a callback, so
 * that path leaves it with a long jump back into the decoder.
 */
#include "platform/image/decode_picture.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE first
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <csetjmp>
#include <memory>
#include <string>

#include "platform/log/log.h"

namespace pg {
namespace {

// The sides arrive as 64-bit values, so the product of two 32-bit header fields cannot wrap around
// and slip under the limit. A zero side is refused too.
bool tooLarge(uint64_t width, uint64_t height, uint64_t maxPixels, std::string_view what) {
  if (width == 0 || height == 0 || width * height > maxPixels) {
    log(std::string(what) + ": refusing a " + std::to_string(width) + "x" + std::to_string(height) +
        " picture (more than " + std::to_string(maxPixels) + " pixels)");
    return true;
  }
  return false;
}

std::optional<Image> decodePng(std::string_view bytes, uint64_t maxPixels, std::string_view what) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    log(std::string(what) + ": not a readable PNG: " + png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  if (tooLarge(png.width, png.height, maxPixels, what)) {
    png_image_free(&png);
    return std::nullopt;
  }
  // Set between the two read calls: the first fills in the file's own format, and the second
  // converts to whatever stands here.
  png.format = PNG_FORMAT_RGBA;
  Image image = Image::blank(int(png.width), int(png.height));
  // Image::blank has a limit of its own and returns an empty picture beyond it, so a larger
  // maxPixels still ends here instead of decoding into no buffer.
  if (image.empty() || !png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    log(std::string(what) + ": corrupt PNG: " + png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

// mgr must stay the first member: libjpeg keeps a pointer to it, and jpegFail casts that pointer
// back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The message is formatted before the jump,
// while the error details are at hand, and logged after landing.
void jpegFail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Drops warnings and trace output, so damage that libjpeg can work around does not stop decoding.
void jpegQuiet(j_common_ptr, int) {}

std::optional<Image> decodeJpeg(std::string_view bytes, uint64_t maxPixels, std::string_view what) {
  // Only the heap is touched after setjmp, so a jump back leaves nothing unknown.
  auto cinfo = std::make_unique<jpeg_decompress_struct>();
  auto err = std::make_unique<JpegError>();
  auto image = std::make_unique<Image>();
  cinfo->err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = jpegFail;
  err->mgr.emit_message = jpegQuiet;
  err->message[0] = '\0';
  // The jump target has to be set before the first libjpeg call that can fail, creation included.
  // The struct starts zeroed, so destroying it is valid even if creation did not finish.
  if (setjmp(err->jump) != 0) {
    log(std::string(what) + ": corrupt JPEG: " + err->message);
    jpeg_destroy_decompress(cinfo.get());
    return std::nullopt;
  }
  jpeg_create_decompress(cinfo.get());
  jpeg_mem_src(cinfo.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(cinfo.get(), TRUE);
  if (tooLarge(cinfo->image_width, cinfo->image_height, maxPixels, what)) {
    jpeg_destroy_decompress(cinfo.get());
    return std::nullopt;
  }
  // A libjpeg-turbo extension that writes four bytes per pixel with opaque alpha, matching Image's
  // layout. It must be set after the header is read, which picks defaults, and before
  // decompression starts.
  cinfo->out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(cinfo.get());
  *image = Image::blank(int(cinfo->output_width), int(cinfo->output_height));
  if (image->empty() || cinfo->output_components != 4) {
    log(std::string(what) + ": JPEG cannot be converted");
    jpeg_destroy_decompress(cinfo.get());
    return std::nullopt;
  }
  // jpeg_read_scanlines advances output_scanline itself, which moves the row pointer and ends the
  // loop.
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = image->pixel(0, int(cinfo->output_scanline));
    jpeg_read_scanlines(cinfo.get(), &row, 1);
  }
  jpeg_finish_decompress(cinfo.get());
  jpeg_destroy_decompress(cinfo.get());
  return std::move(*image);
}

}  // namespace

std::optional<Image> decodePicture(std::string_view bytes, uint64_t maxPixels,
                                   std::string_view what) {
  static constexpr unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() >= 8 && std::string_view(bytes.data(), 8) ==
                               std::string_view(reinterpret_cast<const char*>(pngSignature), 8))
    return decodePng(bytes, maxPixels, what);
  // Compared as unsigned because a plain char may be signed, and 0xFF would then read as -1.
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF)
    return decodeJpeg(bytes, maxPixels, what);
  log(std::string(what) + ": neither PNG nor JPEG (" + std::to_string(bytes.size()) + " bytes)");
  return std::nullopt;
}

}  // namespace pg
