/*
 * Checks bitmaps and the drawing helpers by painting small shapes and reading single pixels back.
 * Drawing happens in points with y counted upwards, while an Image has its rows from the top, so
 * many checks turn a height y into row 99 - y. Pixels from toImage() are premultiplied: colour
 * channels are already scaled by alpha. The last test puts the helpers together in one picture and
 * compares it with a stored fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/drawing.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

// Creates the folder on each call. It lies in the build tree and not in a temporary folder, so the
// picture is still there after the run.
std::filesystem::path samplePath(const std::string& name) {
  auto dir = std::filesystem::path(PG_BINARY_DIR) / "test-output" / "canvas";
  std::filesystem::create_directories(dir);
  return dir / name;
}

TEST(MakeBitmap, PixelSizeIsTheWholePartOfSizeTimesScale) {
  struct Case {
    double w, h, scale;
    int wPx, hPx;
  };
  // The fraction is cut off, not rounded: 100.7 × 2 = 201.4 gives 201, 33.3 × 3 = 99.9 gives 99
  // and 0.99 × 3 = 2.97 gives 2.
  const Case cases[] = {
      {100.7, 2, 2, 201, 4},       {10, 10, 1.5, 15, 15},  {0.5, 3, 2, 1, 6},
      {1920, 1080, 1, 1920, 1080}, {33.3, 0.99, 3, 99, 2},
  };
  for (const auto& c : cases) {
    auto b = makeBitmap(c.w, c.h, c.scale);
    ASSERT_TRUE(b) << c.w << "x" << c.h << "@" << c.scale;
    EXPECT_EQ(b->widthPx(), c.wPx) << c.w;
    EXPECT_EQ(b->heightPx(), c.hPx) << c.h;
    EXPECT_DOUBLE_EQ(b->scale(), c.scale);
    // The size in points is worked back from the whole pixels, so a width of 100.7 at scale 2 is
    // reported as 201 / 2 = 100.5.
    EXPECT_DOUBLE_EQ(b->width(), c.wPx / c.scale);
    // Rows may be padded, so code that walks the raw memory must step by the stride and not by
    // width × 4.
    EXPECT_GE(b->stride(), c.wPx * 4);
    // Born transparent.
    Image image = b->toImage();
    EXPECT_TRUE(
        std::all_of(image.rgba.begin(), image.rgba.end(), [](uint8_t v) { return v == 0; }));
  }
}

TEST(MakeBitmap, NothingForEmptyOrImpossibleSizes) {
  struct Case {
    double w, h, scale;
    bool logged;
  };
  // Sizes that come to no pixels, such as 0.4 × 2 = 0.8, are refused silently, as are negative and
  // non-finite ones. Sizes that are too large, here 40000 pixels on one side, are refused with one
  // logged line.
  const Case cases[] = {
      {0.4, 10, 2, false}, {10, 0, 1, false},    {-5, 10, 1, false},
      {10, 10, 0, false},  {NAN, 10, 1, false},  {10, INFINITY, 1, false},
      {10, 10, -2, false}, {40000, 10, 1, true}, {10, 20000, 2, true},
  };
  for (const auto& c : cases) {
    testing::LogCapture log;
    EXPECT_FALSE(makeBitmap(c.w, c.h, c.scale)) << c.w << "x" << c.h << "@" << c.scale;
    EXPECT_EQ(log.lines().size(), c.logged ? 1u : 0u) << c.w << "x" << c.h;
  }
}

TEST(MakeBitmap, DrawsInPointsWithYUp) {
  auto b = makeBitmap(10, 8, 2);  // 20 × 16 pixels
  ASSERT_TRUE(b);
  fillRect(b->cairo(), 0, 0, 5, 2, {1, 0.5, 0.25, 0.5});  // lower-left 10 × 4 pixels
  Image image = b->toImage();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x) {
      // The rectangle is 5 × 2 points, or 10 × 4 pixels, and touches the bottom edge, so in an
      // image of 16 rows it fills rows 12 to 15.
      bool inside = x < 10 && y >= 12;
      const uint8_t* p = image.pixel(x, y);
      if (inside) {
        // Each channel is colour × alpha × 255: red 1 × 0.5 gives 127.5, green 0.5 × 0.5 gives
        // 63.75 and blue 0.25 × 0.5 gives 31.9, hence the tolerance of 1.
        EXPECT_NEAR(p[0], 128, 1) << x << "," << y;  // premultiplied
        EXPECT_NEAR(p[1], 64, 1);
        EXPECT_NEAR(p[2], 32, 1);
        EXPECT_NEAR(p[3], 128, 1);
      } else {
        EXPECT_EQ(p[3], 0) << x << "," << y;
      }
    }
  // Pixel (0, 15) is the bottom left corner, which the rectangle had covered.
  b->clear();
  EXPECT_EQ(b->toImage().pixel(0, 15)[3], 0);
}

TEST(RadialGlow, FullAlphaInTheMiddleFadingToNothingAtTheRadius) {
  auto b = makeBitmap(100, 100, 1);
  ASSERT_TRUE(b);
  radialGlow(*b, 50, 50, 40, 1.0, 0.5, 0.0, 0.8);
  Image image = b->toImage();
  // Pixel (x, y) in the image covers points x..x+1 across and 99−y..100−y up.
  auto alphaAt = [&](double px, double py) {
    return image.pixel(int(px), 99 - int(py))[3] / 255.0;
  };
  EXPECT_NEAR(alphaAt(50, 50), 0.8, 0.02);
  EXPECT_NEAR(alphaAt(70, 50), 0.4, 0.03);  // half way: half the alpha
  EXPECT_NEAR(alphaAt(50, 30), 0.4, 0.03);
  // About 39 of the 40 points out, where a straight fade leaves roughly 0.8 × 1 / 40 = 0.02.
  EXPECT_LT(alphaAt(89, 50), 0.03);
  EXPECT_EQ(alphaAt(50, 92), 0.0);  // not extended beyond the circle
  EXPECT_EQ(alphaAt(95, 95), 0.0);
  EXPECT_EQ(alphaAt(2, 2), 0.0);
  // The colour rides on the alpha (premultiplied): red = alpha, green = alpha / 2.
  const uint8_t* centre = image.pixel(50, 49);
  EXPECT_NEAR(centre[0], centre[3], 1);
  EXPECT_NEAR(centre[1], centre[3] / 2.0, 1);
  EXPECT_EQ(centre[2], 0);
  // A glow of no size draws nothing.
  auto empty = makeBitmap(4, 4, 1);
  radialGlow(*empty, 2, 2, 0, 1, 1, 1, 1);
  EXPECT_EQ(empty->toImage().pixel(2, 2)[3], 0);
}

TEST(AxialGradient, ExtendsOnlyWhereAsked) {
  // From y = 20 up to y = 80 in a 10 × 100 point bitmap, red below to blue above.
  const std::vector<GradientStop> stops{{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
  struct Case {
    GradientExtend extend;
    bool below, above;
  };
  const Case cases[] = {{GradientExtend::none, false, false},
                        {GradientExtend::before, true, false},
                        {GradientExtend::after, false, true},
                        {GradientExtend::both, true, true}};
  for (const auto& c : cases) {
    auto b = makeBitmap(10, 100, 1);
    ASSERT_TRUE(b);
    axialGradient(b->cairo(), 0, 20, 0, 80, stops, c.extend);
    Image image = b->toImage();
    // Takes a height in points from the bottom and returns the pixel in the matching row, in the
    // middle column.
    auto at = [&](int y) { return image.pixel(5, 99 - y); };
    SCOPED_TRACE(int(c.extend));
    EXPECT_EQ(at(5)[3], c.below ? 255 : 0);
    if (c.below) {
      EXPECT_EQ(at(5)[0], 255);
    }
    EXPECT_EQ(at(95)[3], c.above ? 255 : 0);
    if (c.above) {
      EXPECT_EQ(at(95)[2], 255);
    }
    EXPECT_EQ(at(50)[3], 255);
    // Height 50 is halfway from 20 to 80, so red and blue are mixed in equal parts, about 128
    // each, whatever the extension.
    EXPECT_NEAR(at(50)[0], 128, 4);
    EXPECT_NEAR(at(50)[2], 128, 4);
    EXPECT_GT(at(25)[0], at(75)[0]);
  }
}

TEST(RadialGradient, OneSidedExtension) {
  const std::vector<GradientStop> stops{{0, {1, 1, 1, 1}}, {1, {0, 0, 0, 1}}};
  auto b = makeBitmap(100, 100, 1);
  ASSERT_TRUE(b);
  radialGradient(b->cairo(), 50, 50, 10, 50, 50, 30, stops, GradientExtend::after);
  Image image = b->toImage();
  EXPECT_EQ(image.pixel(50, 49)[3], 0);    // inside the start circle: untouched
  EXPECT_EQ(image.pixel(95, 49)[3], 255);  // outside the end circle: last colour
  EXPECT_EQ(image.pixel(95, 49)[0], 0);
  // This pixel is 20 points from the centre: (20 - 10) / (30 - 10) = 0.5, halfway from white to
  // black.
  EXPECT_NEAR(image.pixel(70, 49)[0], 128, 8);  // half way between the circles
}

TEST(FillPath, WindingRulesAndClipping) {
  // Two rectangles drawn the same way round, the second inside the first.
  CanvasPath nested;
  // Both outlines run the same way, so the inner square is enclosed twice. Nonzero fills it
  // because 2 is not 0; even-odd leaves a hole because 2 is even.
  nested.addRect(10, 10, 80, 80).addRect(30, 30, 40, 40);
  struct Case {
    CanvasFillRule rule;
    bool hole;
  };
  for (auto c : {Case{CanvasFillRule::nonzero, false}, Case{CanvasFillRule::evenOdd, true}}) {
    auto b = makeBitmap(100, 100, 1);
    fillPath(b->cairo(), nested, {0, 1, 0, 1}, c.rule);
    Image image = b->toImage();
    EXPECT_EQ(image.pixel(50, 50)[3], c.hole ? 0 : 255);
    EXPECT_EQ(image.pixel(15, 50)[3], 255);
    EXPECT_EQ(image.pixel(5, 50)[3], 0);
  }

  auto b = makeBitmap(100, 100, 1);
  {
    // The clip lasts as long as this object, so the block decides where it ends. If it outlived
    // the block, the small corner rectangle drawn next would not appear.
    ClipScope clip(b->cairo(), CanvasPath().addCircle(50, 50, 20));
    fillRect(b->cairo(), 0, 0, 100, 100, {1, 1, 1, 1});
  }
  fillRect(b->cairo(), 0, 0, 10, 10, {1, 1, 1, 1});  // the clip has ended
  Image image = b->toImage();
  EXPECT_EQ(image.pixel(50, 50)[3], 255);
  EXPECT_EQ(image.pixel(50, 20)[3], 0);
  EXPECT_EQ(image.pixel(5, 95)[3], 255);
}

TEST(FillPath, QuadraticCurvesBulgeTowardTheirControlPoint) {
  auto b = makeBitmap(100, 100, 1);
  // A cap from (10, 10) to (90, 10) pulled up toward (50, 90): its top is at y = 50.
  fillPath(b->cairo(), CanvasPath().moveTo(10, 10).quadTo(50, 90, 90, 10).close(), {1, 1, 1, 1});
  // At the middle of the curve the height is 10 / 4 + 90 / 2 + 10 / 4 = 50, so a point at 45 is
  // inside the cap and one at 55 is above it.
  Image image = b->toImage();
  EXPECT_EQ(image.pixel(50, 99 - 45)[3], 255);
  EXPECT_EQ(image.pixel(50, 99 - 55)[3], 0);
}

TEST(Bitmap, FromImagePremultipliesAndKeepsOrientation) {
  Image image = Image::blank(3, 2);
  // The alphas cover full, half, none and low. With alpha 51, a fifth of 255, the colour 200, 100,
  // 50 becomes 40, 20, 10; with alpha 0 the colour is lost.
  const uint8_t px[6][4] = {{255, 0, 0, 255},  {0, 255, 0, 128},   {0, 0, 255, 0},
                            {10, 20, 30, 255}, {200, 100, 50, 51}, {1, 2, 3, 4}};
  for (int i = 0; i < 6; ++i) std::copy(px[i], px[i] + 4, image.pixel(i % 3, i / 3));
  auto b = bitmapFromImage(image, 2);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->widthPx(), 3);
  EXPECT_DOUBLE_EQ(b->width(), 1.5);
  EXPECT_EQ(b->toImage().rgba, premultiplied(image).rgba);
  // The last argument says that the pixels are premultiplied already; multiplying them a second
  // time would darken every half-transparent one.
  auto same = bitmapFromImage(premultiplied(image), 1, true);
  EXPECT_EQ(same->toImage().rgba, premultiplied(image).rgba);
  EXPECT_FALSE(bitmapFromImage(Image{}, 1));
}

TEST(Bitmap, MovesOwnership) {
  auto a = makeBitmap(4, 4, 1);
  ASSERT_TRUE(a);
  Bitmap b = std::move(*a);
  EXPECT_EQ(a->cairo(), nullptr);  // NOLINT: moved-from bitmaps are empty
  EXPECT_EQ(a->widthPx(), 0);
  fillRect(b.cairo(), 0, 0, 4, 4, {1, 1, 1, 1});
  EXPECT_EQ(b.toImage().pixel(0, 0)[3], 255);
  auto c = makeBitmap(2, 2, 1);
  *c = std::move(b);
  // The target was 2 pixels wide and takes over the size of the bitmap moved into it.
  EXPECT_EQ(c->widthPx(), 4);
}

// A small night picture drawn with every helper, compared with the reviewed fixture.
TEST(Canvas, SampleSceneMatchesFixture) {
  auto b = makeBitmap(160, 90, 2);
  ASSERT_TRUE(b);
  // Taken from the bitmap, so b has to stay alive and unmoved while cr is in use.
  cairo_t* cr = b->cairo();
  axialGradient(
      cr, 0, 20, 0, 90,
      {{0, {0.1, 0.08, 0.13, 1}}, {0.3, {0.03, 0.04, 0.09, 1}}, {1, {0.01, 0.015, 0.04, 1}}},
      GradientExtend::before);
  // Positions and sizes follow from i alone, with no random numbers, so each run draws the same
  // dots. For i = 3 the centre is at x = 47.3 and y = 40 + (51.9 - 45) = 46.9.
  for (int i = 0; i < 12; ++i)
    fillCircle(cr, 8 + i * 13.1, 40 + std::fmod(i * 17.3, 45), 0.4 + 0.04 * i,
               {0.9, 0.92, 1, 0.2 + 0.05 * i});
  radialGlow(*b, 120, 70, 14, 0.75, 0.95, 0.9, 0.5);
  fillCircle(cr, 120, 70, 1.4, {0.95, 1, 0.98, 0.95});
  CanvasPath ground;
  // The outline starts and ends outside the bitmap, at x = -10 and 170, so its slanted sides stay
  // out of the picture.
  ground.moveTo(-10, -10);
  for (int x = 0; x <= 160; x += 10) ground.lineTo(x, 18 + 4 * std::sin(x * 0.07));
  ground.lineTo(170, -10).close();
  fillPath(cr, ground, {0.005, 0.006, 0.012, 1});
  {
    CanvasPath tail;
    tail.moveTo(40, 62).quadTo(70, 66, 100, 75).lineTo(100, 65).quadTo(70, 61, 40, 58).close();
    // The gradient would fill the whole band between x = 40 and 100; the clip keeps it inside the
    // tail.
    ClipScope clip(cr, tail);
    axialGradient(cr, 40, 60, 100, 60, {{0, {0.85, 0.92, 1, 0.34}}, {1, {0.7, 0.8, 1, 0}}});
  }

  Image image = b->toImage();
  // Written before the fixture is read, so a missing or differing fixture still leaves a picture
  // to look at. PNG stores colours not multiplied by alpha, hence the conversion.
  writePng(unpremultiplied(image), samplePath("sample.png"));
  auto fixture =
      readPng(std::filesystem::path(PG_SOURCE_DIR) / "tests/platform/canvas/fixtures/sample.png");
  ASSERT_TRUE(fixture) << "fixture missing; the sample is at " << samplePath("sample.png");
  ImageDiff diff = compareImages(unpremultiplied(image), *fixture);
  EXPECT_TRUE(diff.sameSize);
  // A few edge pixels may differ by up to 8 steps, but the low limit on the mean catches a faint
  // change spread over the picture.
  EXPECT_LE(diff.maxDiff, 8);
  EXPECT_LT(diff.meanDiff, 0.5);
}

}  // namespace
}  // namespace pg
