/*
 * Tests decodePicture on bytes built in memory. Good PNG and JPEG data must give back the source
 * picture, damaged or foreign data must give nothing, and a header that claims more pixels than
 * the cap must be refused with a log line that starts with the caller's label.
 */
#include "platform/image/decode_picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <fstream>
#include <sstream>
#include <string>

#include "testing/pictures/test_pictures.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

using testing::gradient;
using testing::jpegBytes;
using testing::pngBomb;
using testing::pngBytes;

// The cap counts pixels, not bytes: 16,777,216 here, against 900,000,000 for the 30000 x 30000
// bomb.
constexpr uint64_t kCap = 4096ull * 4096ull;

TEST(DecodePicture, PngAndJpegRoundTrip) {
  const Image img = gradient(64, 48);
  const auto png = decodePicture(pngBytes(img), kCap);
  ASSERT_TRUE(png);
  EXPECT_EQ(compareImages(*png, img).maxDiff, 0);
  const auto jpeg = decodePicture(jpegBytes(img), kCap);
  ASSERT_TRUE(jpeg);
  const ImageDiff d = compareImages(*jpeg, img);
  EXPECT_TRUE(d.sameSize);
  EXPECT_LT(d.meanDiff, 4.0) << "lossy, but the same picture";
}

TEST(DecodePicture, RefusesWhatIsNoPicture) {
  testing::LogCapture logs;
  const std::string png = pngBytes(gradient(32, 32));
  const std::string jpeg = jpegBytes(gradient(32, 32));
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Several inputs begin with a genuine signature, so recognising the format is not enough: the
  // decoder must also notice that the data ends early or makes no sense.
  const Case cases[] = {
      {"empty", ""},
      {"html", "<html>not a picture</html>"},
      {"png signature only", png.substr(0, 8)},
      {"truncated png", png.substr(0, png.size() / 2)},
      {"truncated jpeg", jpeg.substr(0, 200)},
      {"jpeg signature then junk", "\xFF\xD8\xFF" + std::string(100, 'x')},
  };
  for (const Case& c : cases) EXPECT_FALSE(decodePicture(c.bytes, kCap, "test")) << c.name;
  EXPECT_TRUE(logs.contains("test: "));
}

TEST(DecodePicture, RefusesABombFromItsHeader) {
  testing::LogCapture logs;
  const std::string bomb = pngBomb();
  EXPECT_LT(bomb.size(), 2097152u) << "small enough to pass the download cap";
  EXPECT_FALSE(decodePicture(bomb, kCap, "bomb"));
  EXPECT_TRUE(logs.contains("bomb: refusing a 30000x30000 picture"));

  // A real JPEG whose frame header claims 60000 x 60000.
  std::string jpeg = jpegBytes(gradient(16, 16));
  // FF C0 marks a baseline frame header. Two length bytes and one precision byte follow it, so the
  // height starts at offset 5 and the width at 7, high byte first.
  const auto sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = char(0xEA);  // height 0xEA60
  jpeg[sof + 6] = char(0x60);
  jpeg[sof + 7] = char(0xEA);  // width
  jpeg[sof + 8] = char(0x60);
  EXPECT_FALSE(decodePicture(jpeg, kCap, "bomb"));
  EXPECT_TRUE(logs.contains("bomb: refusing a 60000x60000 picture"));
  // Under the cap the same bytes decode (the pixel limit is the only objection).
  const std::string small = jpegBytes(gradient(16, 16));
  // The cap is inclusive: 256 pixels pass a cap of 256 and fail one of 255.
  EXPECT_TRUE(decodePicture(small, 16 * 16));
  EXPECT_FALSE(decodePicture(small, 16 * 16 - 1));
}

}  // namespace
}  // namespace pg
