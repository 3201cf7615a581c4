/*
 * Builds picture files in memory for tests: a colour ramp, PNG and JPEG encodings of a given
 * image, and PNGs assembled or extended by hand. pngBytes() goes through writePng() and a
 * temporary file, while pngBomb() and pngPaddedTo() share chunk() for the raw PNG framing. zlib
 * supplies the checksums and the bomb's compressed data.
 */
#include "testing/pictures/test_pictures.h"

#include <gtest/gtest.h>
#include <zlib.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/temp_dir.h"

namespace pg::testing {

Image gradient(int w, int h) {
  Image img = Image::blank(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.pixel(x, y);
      // Dividing by w rather than w - 1 keeps the ramp short of 255: w = 4 gives 0, 63, 127, 191.
      p[0] = uint8_t(x * 255 / w);
      p[1] = uint8_t(y * 255 / h);
      p[2] = 90;
      p[3] = 255;
    }
  return img;
}

std::string pngBytes(const Image& img) {
  TempDir dir;
  EXPECT_TRUE(writePng(img, dir / "p.png"));
  std::ifstream in(dir / "p.png", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string jpegBytes(const Image& img) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(img.width);
  c.image_height = JDIMENSION(img.height);
  c.input_components = 4;
  c.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(img.pixel(0, int(c.next_scanline)));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // out and size are final only after jpeg_finish_compress; the library allocates the buffer and
  // leaves freeing it to the caller.
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&c);
  free(out);
  return bytes;
}

namespace {

// The length counts data alone but the CRC covers type and data, so a chunk takes 12 bytes more
// than its data.
void chunk(std::string& png, const char* type, const std::string& data) {
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png.push_back(char((v >> s) & 0xff));
  };
  be32(uint32_t(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace

// A genuine, valid PNG: 30000 x 30000 one-bit grey, all black. About 100 KB on the
// wire, 3.6 GB as RGBA.
std::string pngBomb() {
  const uint32_t side = 30000;
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  for (uint32_t v : {side, side})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(char((v >> s) & 0xff));
  ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace
  chunk(png, "IHDR", ihdr);
  z_stream z{};
  deflateInit(&z, 9);
  const std::string row(1 + side / 8, '\0');  // filter byte + pixels
  std::string idat;
  char buf[65536];
  for (uint32_t y = 0; y < side; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = uInt(row.size());
    const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
    // A full output buffer may mean more is pending, so deflate runs again until it leaves room.
    // Z_FINISH on the last row ends the stream.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      idat.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk(png, "IDAT", idat);
  chunk(png, "IEND", "");
  return png;
}

std::string pngPaddedTo(const Image& img, size_t total) {
  std::string png = pngBytes(img);
  // IEND carries no data, so it is the last 12 bytes, and the padding has to go before it.
  const size_t iend = png.size() - 12;
  const size_t needed = total - png.size();
  // The extra chunk costs 12 bytes even when empty, so a smaller total returns the picture
  // unpadded. A 100-byte PNG with total 150 gets 38 data bytes.
  if (total < png.size() + 12) return png;
  std::string pad;
  chunk(pad, "prVt", std::string(needed - 12, 'p'));  // private, ancillary: skipped by readers
  png.insert(iend, pad);
  return png;
}

}  // namespace pg::testing
