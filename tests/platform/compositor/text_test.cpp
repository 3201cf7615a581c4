/*
 * Draws text layers and judges them by the extent and colour of the pixels they leave, not by
 * exact glyph shapes. A scan of the rendered image gives a bounding box and peak channel values,
 * which are held against the layer's frame in pixels. The last test watches the raster counter
 * instead, to show which changes can reuse the text picture already made.
 */
#include <gtest/gtest.h>

#include "compositor_test_util.h"
#include "platform/layers/text_layer.h"

namespace pg::testing {
namespace {

using TextDrawingTest = CompositorTest;

// Starts as an empty box turned inside out, so the first inked pixel sets every side. maxX stays
// -1 when nothing was drawn, which the tests rule out before they use the other sides.
struct Ink {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  int maxRed = 0, maxBlue = 0;
};

// The extent of everything drawn, in pixels from the bottom left.
Ink ink(const Image& img) {
  Ink k;
  for (int y = 0; y < img.height; y++) {
    for (int x = 0; x < img.width; x++) {
      const uint8_t* p = at(img, x, y);
      if (p[3] == 0) continue;
      k.minX = std::min(k.minX, x);
      k.maxX = std::max(k.maxX, x);
      k.minY = std::min(k.minY, y);
      k.maxY = std::max(k.maxY, y);
      k.maxRed = std::max(k.maxRed, int(p[0]));
      k.maxBlue = std::max(k.maxBlue, int(p[2]));
    }
  }
  return k;
}

TEST_F(TextDrawingTest, LinesHangFromTheTopLeftInTheirColourAndAreCutAtTheBounds) {
  auto r = root(200, 100);
  auto text = TextLayer::make();
  text->setFrame({20, 10, 120, 80});
  text->setString("Points 1234\nHarvested 56\nA line that is far too long to fit here");
  text->setFontSize(15);
  text->setFontWeight(TextWeight::semibold);
  text->setForegroundColor({1, 0, 0, 1});
  text->setContentsScale(2);
  r->addSublayer(text);
  Image img = render(*r, 2);
  writePng(img, sample("text.png"));
  Ink k = ink(img);
  ASSERT_GE(k.maxX, 0) << "nothing drawn";
  // At 2x the frame covers x from 40 to 280 and y from 20 to 180.
  EXPECT_GE(k.minX, 40);
  EXPECT_LE(k.maxX, 280);  // the long line is cut at the right edge
  EXPECT_GE(k.maxX, 270);
  EXPECT_LE(k.maxY, 180);  // from the top of the bounds
  EXPECT_GE(k.maxY, 160);
  // Allows 22 points a line: 180 - 132 = 48.
  EXPECT_GE(k.minY, 180 - 3 * 2 * 22);  // three lines of about 18 points, no more
  EXPECT_GT(k.maxRed, 200);
  EXPECT_EQ(k.maxBlue, 0);
}

TEST_F(TextDrawingTest, EndTruncationEndsWithinTheBounds) {
  auto r = root(200, 40);
  auto text = TextLayer::make();
  text->setFrame({0, 0, 100, 40});
  text->setString("An overly long title that does not fit");
  text->setFontSize(14);
  text->setTruncation(TextTruncation::end);
  r->addSublayer(text);
  Ink k = ink(render(*r));
  ASSERT_GE(k.maxX, 0);
  EXPECT_LT(k.maxX, 100);
}

TEST_F(TextDrawingTest, RasterisedAgainOnlyWhenTextStyleOrScaleChange) {
  auto r = root(200, 60);
  auto text = TextLayer::make();
  text->setFrame({0, 0, 200, 60});
  text->setString("Depth 120 m");
  r->addSublayer(text);
  render(*r);
  render(*r);
  // The counter runs on across frames, so 1 after two renders means the second reused the first
  // raster.
  EXPECT_EQ(compositor.stats().textRasters, 1u);
  text->setPosition({110, 40});  // moving needs no new raster
  text->setOpacity(0.5);
  render(*r);
  EXPECT_EQ(compositor.stats().textRasters, 1u);
  text->setString("Depth 121 m");
  render(*r);
  EXPECT_EQ(compositor.stats().textRasters, 2u);
  text->setContentsScale(2);
  render(*r);
  EXPECT_EQ(compositor.stats().textRasters, 3u);
  // Colour is part of the raster, unlike opacity, which changed above without a new one.
  text->setForegroundColor({0, 1, 0, 1});
  render(*r);
  EXPECT_EQ(compositor.stats().textRasters, 4u);
}

}  // namespace
}  // namespace pg::testing
