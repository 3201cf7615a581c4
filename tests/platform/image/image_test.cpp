/*
 * Tests the Image type: its allocation, PNG reading and writing, comparison, and conversion to and
 * from premultiplied alpha. A local gradient supplies pictures in which all four channels vary,
 * and files live in a temporary directory made for each test that needs one. Failures are expected
 * as an empty result or false plus a log line, not as an exception.
 */
#include "platform/image/image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace pg {
namespace {

// Red grows with x, green with y and alpha along the diagonal, so swapped rows, columns or
// channels show up in a comparison.
Image gradient(int w, int h) {
  Image image = Image::blank(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.pixel(x, y);
      // The max keeps a side of one pixel from dividing by zero. With w = 37, x = 18 gives 18 *
      // 255 / 36 = 127 and x = 36 gives 255.
      p[0] = uint8_t(x * 255 / std::max(1, w - 1));
      p[1] = uint8_t(y * 255 / std::max(1, h - 1));
      // Blue wraps at 256: x = 36, y = 10 gives 252 + 130 = 382, stored as 126.
      p[2] = uint8_t((x * 7 + y * 13) & 0xff);
      p[3] = uint8_t((x + y) * 255 / std::max(1, w + h - 2));
    }
  return image;
}

TEST(Image, BlankRefusesNonPositiveSides) {
  EXPECT_TRUE(Image::blank(0, 5).empty());
  EXPECT_TRUE(Image::blank(5, -1).empty());
  EXPECT_TRUE(Image::blank(5, -1).rgba.empty());
  Image image = Image::blank(3, 2);
  EXPECT_EQ(image.rgba.size(), 24u);
}

TEST(Image, PngRoundTripKeepsEveryByteAndRowOrder) {
  testing::TempDir dir;
  Image image = gradient(37, 11);  // odd width: rows are not padded in memory
  ASSERT_TRUE(writePng(image, dir / "g.png"));
  auto back = readPng(dir / "g.png");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 37);
  EXPECT_EQ(back->height, 11);
  EXPECT_EQ(back->rgba, image.rgba);
}

TEST(Image, ReadsGreyPngAsOpaqueRgba) {
  testing::TempDir dir;
  const uint8_t grey[6] = {0, 50, 100, 150, 200, 255};
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = 3;
  png.height = 2;
  png.format = PNG_FORMAT_GRAY;
  auto path = dir / "grey.png";
  // A row stride of 0 tells libpng that the rows are tightly packed, three bytes each here.
  ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, grey, 0, nullptr));
  auto image = readPng(path);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->rgba.size(), 24u);
  for (int i = 0; i < 6; ++i) {
    const uint8_t* p = image->rgba.data() + i * 4;
    EXPECT_EQ(p[0], grey[i]);
    EXPECT_EQ(p[1], grey[i]);
    EXPECT_EQ(p[2], grey[i]);
    EXPECT_EQ(p[3], 255);
  }
}

TEST(Image, BadFilesGiveNothingAndOneLogLine) {
  testing::TempDir dir;
  Image image = gradient(20, 20);
  ASSERT_TRUE(writePng(image, dir / "whole.png"));
  std::ifstream in(dir / "whole.png", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::ofstream(dir / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(dir / "text.png") << "not a picture";

  // The three names fail at different points: no file to open, a valid start with half the data
  // gone, and no PNG signature at all.
  for (const char* name : {"missing.png", "cut.png", "text.png"}) {
    // A new capture for each file makes the expected count of one line apply to that file alone.
    testing::LogCapture log;
    EXPECT_FALSE(readPng(dir / name)) << name;
    EXPECT_EQ(log.lines().size(), 1u) << name;
    EXPECT_TRUE(log.contains(name)) << name;
  }
}

TEST(Image, WriteFailuresAreLoggedNotThrown) {
  testing::TempDir dir;
  testing::LogCapture log;
  EXPECT_FALSE(writePng(gradient(4, 4), dir / "no-such-folder" / "x.png"));
  Image malformed = gradient(4, 4);
  // A 4 x 4 image needs 64 bytes; with 10 the writer must refuse it rather than read past the end.
  malformed.rgba.resize(10);
  EXPECT_FALSE(writePng(malformed, dir / "m.png"));
  EXPECT_FALSE(writePng(Image{}, dir / "e.png"));
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST(Image, CompareImages) {
  Image a = gradient(8, 4);
  Image b = a;
  b.pixel(2, 1)[1] = uint8_t(b.pixel(2, 1)[1] ^ 0x10);  // one channel off by exactly 16
  Image c = a;
  // Each value moves by 2 towards the middle, so none wraps: 0 becomes 2 and 255 becomes 253.
  for (auto& v : c.rgba) v = uint8_t(v < 128 ? v + 2 : v - 2);

  struct Case {
    const char* name;
    const Image& x;
    const Image& y;
    bool sameSize;
    int maxDiff;
    double meanDiff;
  };
  Image other = gradient(4, 8);
  // The mean runs over all channels, so one difference of 16 among 128 values gives 0.125. The 8 x
  // 4 and 4 x 8 images hold equally many bytes, so only their sides tell them apart, and a
  // mismatch reports the largest difference, 255.
  const Case cases[] = {
      {"identical", a, a, true, 0, 0.0},
      {"one channel", a, b, true, 16, 16.0 / (8 * 4 * 4)},
      {"everywhere", a, c, true, 2, 2.0},
      {"transposed size", a, other, false, 255, 255.0},
  };
  for (const auto& k : cases) {
    ImageDiff d = compareImages(k.x, k.y);
    EXPECT_EQ(d.sameSize, k.sameSize) << k.name;
    EXPECT_EQ(d.maxDiff, k.maxDiff) << k.name;
    EXPECT_DOUBLE_EQ(d.meanDiff, k.meanDiff) << k.name;
  }
}

TEST(Image, PremultiplyAndBack) {
  Image straight = Image::blank(4, 1);
  // Colours are scaled by alpha / 255 and rounded: 128 * 128 / 255 is about 64.25 and gives 64,
  // and 30 * 51 / 255 gives 6.
  const uint8_t px[4][4] = {
      {255, 128, 0, 255}, {255, 128, 0, 128}, {200, 100, 50, 0}, {10, 20, 30, 51}};
  for (int i = 0; i < 4; ++i) std::copy(px[i], px[i] + 4, straight.pixel(i, 0));
  Image pre = premultiplied(straight);
  EXPECT_EQ(pre.pixel(0, 0)[0], 255);
  EXPECT_EQ(pre.pixel(1, 0)[0], 128);
  EXPECT_EQ(pre.pixel(1, 0)[1], 64);
  EXPECT_EQ(pre.pixel(2, 0)[0], 0);  // fully transparent keeps no colour
  EXPECT_EQ(pre.pixel(3, 0)[2], 6);
  Image back = unpremultiplied(pre);
  EXPECT_EQ(back.pixel(0, 0)[1], 128);
  EXPECT_NEAR(back.pixel(1, 0)[1], 128, 1);
  EXPECT_EQ(back.pixel(2, 0)[0], 0);
  // At alpha 51 one premultiplied step is worth 255 / 51 = 5 straight steps, so rounding can cost
  // about 2.5; at alpha 128 it costs about 1.
  EXPECT_NEAR(back.pixel(3, 0)[2], 30, 3);
  EXPECT_EQ(back.pixel(3, 0)[3], 51);
}

}  // namespace
}  // namespace pg
