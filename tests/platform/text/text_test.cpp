/*
 * Checks font choice, measuring and line rendering, mostly by looking at the pixels produced. Text
 * is measured in points and rendered at a scale into a premultiplied raster; a box width of 0
 * means the text's natural width. The helpers find the extent of the ink and bring rasters to a
 * common size for comparison. Some tests also write PNG files for viewing. The expected families,
 * IPAPMincho, IPAPGothic and the DejaVu faces, have to be installed.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/text/font.h"

namespace pg {
namespace {

// Creates the folder on each call; that is no error when it already exists.
std::filesystem::path samplePath(const std::string& name) {
  auto dir = std::filesystem::path(PG_BINARY_DIR) / "test-output" / "text";
  std::filesystem::create_directories(dir);
  return dir / name;
}

// Columns and rows holding any ink.
struct Ink {
  // -1 means no ink was found; a real column or row starts at 0.
  int left = -1, right = -1, top = -1, bottom = -1;
  int pixels = 0;
};
// Alpha of 40 or less is ignored, so the faint edge of antialiasing does not widen the bounds.
// Rows are scanned downwards, so the first hit gives the top and the last one the bottom, while
// columns need a true minimum and maximum.
Ink inkOf(const Image& image) {
  Ink ink;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.pixel(x, y)[3] > 40) {
        ink.pixels++;
        if (ink.left < 0 || x < ink.left) ink.left = x;
        ink.right = std::max(ink.right, x);
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
      }
  return ink;
}

// `image` at the top left of a transparent w × h canvas.
Image onCanvas(const Image& image, int w, int h) {
  Image out = Image::blank(w, h);
  // Copies only the overlap, so an image larger than the canvas is cropped instead of read or
  // written out of bounds.
  for (int y = 0; y < std::min(h, image.height); ++y)
    std::copy_n(image.pixel(0, y), size_t(std::min(w, image.width)) * 4, out.pixel(0, y));
  return out;
}

TEST(Fonts, MacNamesMapToInstalledFaces) {
  struct Case {
    const char* name;
    FontWeight given;
    const char* firstFamily;
    FontWeight weight;
    bool available;
    bool system;
  };
  // A weight in the name wins over the given one: "HiraMinProN-W3" with bold gives regular.
  // Without one the given weight stays. An unknown face falls back to the system font and is
  // reported as not available, yet "Futura-Medium" still passes on its medium weight.
  const Case cases[] = {
      {"HiraMinProN-W6", FontWeight::regular, "IPAPMincho", FontWeight::bold, true, false},
      {"HiraMinProN-W3", FontWeight::bold, "IPAPMincho", FontWeight::regular, true, false},
      {"Hiragino Mincho ProN", FontWeight::regular, "IPAPMincho", FontWeight::regular, true, false},
      {"HiraginoSans-W6", FontWeight::regular, "IPAPGothic", FontWeight::bold, true, false},
      {"HiraKakuProN-W3", FontWeight::regular, "IPAPGothic", FontWeight::regular, true, false},
      {"", FontWeight::semibold, "DejaVu Sans", FontWeight::semibold, true, true},
      {".AppleSystemUIFont", FontWeight::bold, "DejaVu Sans", FontWeight::bold, true, true},
      {"HelveticaNeue-Medium", FontWeight::regular, "DejaVu Sans", FontWeight::medium, true, true},
      {"DejaVu Serif-Bold", FontWeight::regular, "DejaVu Serif", FontWeight::bold, true, false},
      {"dejavu serif", FontWeight::regular, "dejavu serif", FontWeight::regular, true, false},
      {"Futura-Medium", FontWeight::regular, "DejaVu Sans", FontWeight::medium, false, true},
      {"NoSuchFace", FontWeight::bold, "DejaVu Sans", FontWeight::bold, false, true},
  };
  for (const auto& c : cases) {
    FontChoice f = chooseFont(c.name, c.given);
    // Only the start is compared, since further fallback families may follow the first.
    EXPECT_TRUE(f.families.starts_with(c.firstFamily)) << c.name << " → " << f.families;
    EXPECT_EQ(f.weight, c.weight) << c.name;
    EXPECT_EQ(f.available, c.available) << c.name;
    EXPECT_EQ(f.isSystemFont, c.system) << c.name;
    EXPECT_EQ(fontAvailable(c.name), c.available) << c.name;
  }
  // Matching ignores case but takes the whole name, so an installed family does not vouch for a
  // longer name that begins with it.
  EXPECT_TRUE(fontFamilyInstalled("ipapmincho"));
  EXPECT_FALSE(fontFamilyInstalled("IPAPMincho Extra"));
}

TEST(Text, JapaneseRendersInMinchoNotAsMissingGlyphs) {
  TextStyle mincho{.fontName = "HiraMinProN-W3", .pointSize = 24};
  TextStyle gothic{.fontName = "HiraginoSans-W3", .pointSize = 24};
  const std::string title = "デスクトップ育成ゲーム";
  auto a = renderText(mincho, title, 0, 2);
  auto b = renderText(gothic, title, 0, 2);
  ASSERT_TRUE(a && b);
  Image ia = a->toImage(), ib = b->toImage();
  // The raster is premultiplied and PNG stores straight alpha, so the colour is divided out before
  // writing.
  writePng(unpremultiplied(ia), samplePath("mincho.png"));
  writePng(unpremultiplied(ib), samplePath("gothic.png"));
  Ink ink = inkOf(ia);
  EXPECT_GT(ink.pixels, 1500);
  // Eleven characters at 24 points; the proportional face sets katakana a little narrower
  // than full width.
  EXPECT_GT(a->width(), 8 * 24);
  EXPECT_LT(a->width(), 12 * 24);
  // Pixels against points: the measured width is doubled for scale 2, with one pixel left for
  // rounding.
  EXPECT_NEAR(a->widthPx(), measureText(mincho, title) * 2, 1);
  // Missing glyphs would be the same boxes in both faces; real ones differ. Compared
  // on one canvas, so rasters of different sizes are compared too.
  const int w = std::max(ia.width, ib.width), h = std::max(ia.height, ib.height);
  EXPECT_GT(compareImages(onCanvas(ia, w, h), onCanvas(ib, w, h)).meanDiff, 5.0);
}

TEST(Text, EndTruncationKeepsThePrefixThatFitsAndAddsAnEllipsis) {
  TextStyle style{.fontName = "", .pointSize = 14};
  const std::string text = "The quick brown fox jumps over the lazy dog";
  const double box = 120;
  // If the text fitted the box, nothing would be truncated and the rest of the test would prove
  // nothing.
  ASSERT_GT(measureText(style, text), box);
  auto cut = renderText(style, text, box, 2);
  ASSERT_TRUE(cut);
  // The raster is as wide as the box, 120 × 2, and not as the shortened text.
  EXPECT_EQ(cut->widthPx(), 240);
  Ink ink = inkOf(cut->toImage());
  EXPECT_LT(ink.right, 240);

  // The longest prefix that fits together with "…", drawn without any truncation, is
  // exactly what the truncated line shows.
  std::string expected;
  // Tries the longest prefix first, so the first that fits is the one wanted. Cutting by bytes
  // works because the text is ASCII; in other text it could split a character.
  for (size_t n = text.size(); n > 0; --n) {
    std::string candidate = text.substr(0, n) + "…";
    if (measureText(style, candidate) <= box) {
      expected = candidate;
      break;
    }
  }
  ASSERT_FALSE(expected.empty());
  TextStyle plain = style;
  // The reference has to be drawn as given, or it would pass through the very truncation it is
  // meant to check.
  plain.truncateEnd = false;
  auto reference = renderText(plain, expected, box, 2);
  ASSERT_TRUE(reference);
  ImageDiff diff = compareImages(cut->toImage(), reference->toImage());
  EXPECT_TRUE(diff.sameSize);
  EXPECT_LT(diff.meanDiff, 1.0) << "expected to show: " << expected;
  writePng(unpremultiplied(cut->toImage()), samplePath("truncated.png"));

  // Without truncation the line is cut at the box instead: the whole line's left part.
  auto clipped = renderText(plain, text, box, 2);
  auto whole = renderText(plain, text, 0, 2);
  ASSERT_TRUE(clipped && whole);
  Image left = Image::blank(clipped->widthPx(), clipped->heightPx());
  Image all = whole->toImage();
  // The copy below reads from the whole line as many rows as the clipped one has, so the heights
  // must agree first. The width is covered by the earlier check that the text is wider than the
  // box.
  ASSERT_EQ(all.height, left.height);
  for (int y = 0; y < left.height; ++y)
    std::copy(all.pixel(0, y), all.pixel(0, y) + left.width * 4, left.pixel(0, y));
  EXPECT_LE(compareImages(clipped->toImage(), left).maxDiff, 1);
  // Guards against truncateEnd having no effect, in which case both rasters would be the same.
  EXPECT_GT(compareImages(clipped->toImage(), cut->toImage()).meanDiff, 1.0);
}

TEST(Text, LineFeedsMakeLinesAndNothingWraps) {
  TextStyle style{.fontName = "", .pointSize = 15, .weight = FontWeight::semibold};
  TextExtent one = measureTextExtent(style, "Points 120");
  TextExtent three = measureTextExtent(style, "Points 120\nHarvested 5\nLogs 3 of 5");
  EXPECT_EQ(one.lines, 1);
  EXPECT_EQ(three.lines, 3);
  EXPECT_NEAR(three.height, 3 * one.height, 0.5);
  auto a = renderText(style, "Points 120", 222, 2);
  auto b = renderText(style, "Points 120\nHarvested 5\nLogs 3 of 5", 222, 2);
  ASSERT_TRUE(a && b);
  // Not a full 3, because the heights are whole pixels and rounding shifts the ratio.
  EXPECT_GT(b->heightPx(), 2.5 * a->heightPx());
  // A long line stays one line however narrow the box.
  TextExtent longLine = measureTextExtent(style, std::string(200, 'x'));
  EXPECT_EQ(longLine.lines, 1);
  auto narrow = renderText(style, std::string(200, 'x'), 50, 1);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow->heightPx(), int(std::ceil(one.height)));
  // Empty text has no lines, and rendering it gives no raster at all, so callers must expect null.
  EXPECT_EQ(measureTextExtent(style, "").lines, 0);
  EXPECT_FALSE(renderText(style, "", 100, 1));
}

TEST(Text, AlignmentPlacesLinesInTheBox) {
  // Both ways of ending a line have to align alike, even though "abc" is far too short to be cut.
  for (bool truncate : {true, false}) {
    TextStyle style{.fontName = "", .pointSize = 12, .truncateEnd = truncate};
    auto inkFor = [&](TextStyle::Align align) {
      style.alignment = align;
      auto b = renderText(style, "abc", 100, 1);
      return inkOf(b->toImage());
    };
    Ink left = inkFor(TextStyle::Align::left);
    Ink centre = inkFor(TextStyle::Align::center);
    Ink right = inkFor(TextStyle::Align::right);
    SCOPED_TRACE(truncate);
    EXPECT_LE(left.left, 2);
    EXPECT_GE(right.right, 96);
    // The box is 100 pixels wide with columns 0 to 99, so 99 - right is the gap on the right;
    // centred text has nearly equal gaps.
    EXPECT_NEAR(centre.left, 99 - centre.right, 3);
    // Alignment may only shift the ink, not change its width.
    EXPECT_EQ(right.right - right.left, left.right - left.left);
  }
}

TEST(Text, ColourScaleAndFallback) {
  TextStyle style{.fontName = "", .pointSize = 20, .colour = {1, 0.5, 0, 1}};
  auto at1 = renderText(style, "Harvest", 0, 1);
  auto at2 = renderText(style, "Harvest", 0, 2);
  ASSERT_TRUE(at1 && at2);
  EXPECT_NEAR(at2->widthPx(), 2 * at1->widthPx(), 2);
  EXPECT_NEAR(at1->width(), measureText(style, "Harvest"), 1);
  Image image = at2->toImage();
  // Counts the pixels compared, so that an empty raster cannot pass the loop unnoticed.
  int checked = 0;
  for (size_t i = 0; i < image.rgba.size(); i += 4)
    if (image.rgba[i + 3] > 100) {
      // Premultiplied colour follows alpha: with red 1, green 0.5 and blue 0, a pixel of alpha 200
      // holds about 200, 100, 0.
      EXPECT_NEAR(image.rgba[i], image.rgba[i + 3], 1);
      EXPECT_NEAR(image.rgba[i + 1], image.rgba[i + 3] / 2.0, 1);
      EXPECT_EQ(image.rgba[i + 2], 0);
      ++checked;
    }
  EXPECT_GT(checked, 100);

  // A face this machine lacks draws as the system font.
  TextStyle missing = style;
  missing.fontName = "NoSuchFace";
  auto fallback = renderText(missing, "Harvest", 0, 2);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(compareImages(fallback->toImage(), image).maxDiff, 0);
}

TEST(Text, BadInputIsDrawnSafely) {
  TextStyle style{.fontName = "", .pointSize = -3};  // falls back to a usable size
  // The bytes 0xff and 0xfe never occur in valid UTF-8; the readable text around them must still
  // be drawn. The space after \xfe also ends the escape, which would otherwise take in the "b" as
  // a hex digit.
  auto b = renderText(style, std::string("ok \xff\xfe bytes"), 0, 1);
  ASSERT_TRUE(b);
  EXPECT_GT(inkOf(b->toImage()).pixels, 10);
  EXPECT_FALSE(renderText(TextStyle{}, "x", 10, 0));
  // NaN fails every ordinary comparison, so a check for a scale of zero or less alone would let it
  // through.
  EXPECT_FALSE(renderText(TextStyle{}, "x", 10, NAN));
}

// What a tally panel and a sign title look like, for a person to check.
TEST(Text, Samples) {
  TextStyle panel{
      .fontName = "", .pointSize = 15, .weight = FontWeight::semibold, .colour = {1, 1, 1, 0.92}};
  auto a = renderText(panel, "ポイント 1,240\n収穫 36 本 · 腐敗 2\n原木 3/5 · 次の収穫まで 4 分",
                      222, 2);
  TextStyle sign{.fontName = "HiraMinProN-W6", .pointSize = 34, .colour = {0.13, 0.07, 0.03, 1}};
  auto b = renderText(sign, "デスクトップ育成ゲームの看板に載る長い題名です", 260, 2);
  ASSERT_TRUE(a && b);
  // On the panel's dark ground, as it is shown.
  Image shown = a->toImage();
  for (size_t i = 0; i < shown.rgba.size(); i += 4) {
    int a8 = shown.rgba[i + 3];
    // Lays the premultiplied colour over a grey of 40: a clear pixel becomes 40, an opaque one
    // keeps its value.
    for (int c = 0; c < 3; ++c)
      shown.rgba[i + c] = uint8_t(shown.rgba[i + c] + 40 * (255 - a8) / 255);
    shown.rgba[i + 3] = 255;
  }
  writePng(shown, samplePath("panel.png"));
  writePng(unpremultiplied(b->toImage()), samplePath("sign.png"));
  // The title is much longer than the box, so its raster is exactly the box: 260 × 2 pixels.
  EXPECT_EQ(b->widthPx(), 520);
  EXPECT_EQ(measureTextExtent(panel, "ポイント 1,240\n収穫 36 本 · 腐敗 2\n原木").lines, 3);
}

}  // namespace
}  // namespace pg
