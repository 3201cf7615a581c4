/*
 * Checks the shortcut that copies an opaque picture straight to the target instead of shading it.
 * Some tests look for the copy flag in the recorded draw list, others render and compare pixels.
 * The scene is a grey root with a picture placed so that at scale 2 each picture pixel meets one
 * target pixel. Punching a single clear pixel into the same picture gives the shaded counterpart
 * to compare with.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include "compositor_test_util.h"
#include "platform/canvas/bitmap.h"
#include "platform/compositor/layer_recorder.h"
#include "platform/image/image.h"

namespace pg::testing {
namespace {

using PictureCopyTest = CompositorTest;

// A 64 × 48 point picture at 2 pixels per point: four coloured quadrants, a
// stripe along its top edge, and optionally one see-through pixel.
std::shared_ptr<const Bitmap> picture(bool hole) {
  auto bmp = Bitmap::withPixels(128, 96, 2);
  cairo_t* cr = bmp->cairo();
  const double colours[4][3] = {{0.8, 0.1, 0.1}, {0.1, 0.7, 0.2}, {0.2, 0.3, 0.9}, {0.9, 0.8, 0.1}};
  for (int q = 0; q < 4; q++) {
    // The remainder picks the column and the quotient the row. With y upwards, quadrant 0 is the
    // lower left and quadrant 3 the upper right.
    cairo_set_source_rgba(cr, colours[q][0], colours[q][1], colours[q][2], 1);
    cairo_rectangle(cr, (q % 2) * 32, (q / 2) * 24, 32, 24);
    cairo_fill(cr);
  }
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  // Half a point is one pixel row at this scale, so a copy shifted by a single row or turned
  // upside down would show.
  cairo_rectangle(cr, 0, 47.5, 64, 0.5);
  cairo_fill(cr);
  if (hole) {
    // Painting over a pixel could not make it transparent; the clear operator erases it, and the
    // bitmap is then no longer opaque throughout.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, 0, 0, 0.5, 0.5);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  return std::make_shared<const Bitmap>(std::move(*bmp));
}

struct Scene {
  std::shared_ptr<Layer> root;
  std::shared_ptr<Layer> backdrop;
};
Scene backdropOver(std::shared_ptr<const Bitmap> bitmap) {
  Scene s;
  s.root = Layer::make();
  s.root->setFrame({0, 0, 100, 60});
  s.root->setBackgroundColor({0.2, 0.2, 0.2, 1});
  s.backdrop = Layer::make();
  s.backdrop->setFrame({10, 6, 64, 48});
  s.backdrop->setContents(std::move(bitmap));
  s.backdrop->setContentsScale(2);
  s.root->addSublayer(s.backdrop);
  return s;
}

// Only records, so the choice can be checked without drawing. Clip changes in the list are passed
// over, and one copied layer is enough.
bool copies(Layer& root, double scale) {
  LayerRecorder c;
  DrawList list;
  c.record(root, scale, int(root.bounds().width * scale), int(root.bounds().height * scale), 0,
           list);
  for (const DrawList::Op& op : list.ops)
    if (const auto* layer = std::get_if<DrawList::LayerDraw>(&op); layer && layer->copyPicture)
      return true;
  return false;
}

TEST_F(PictureCopyTest, AnOpaquePictureIsCopiedExactlyAsItWouldBeShaded) {
  Scene opaque = backdropOver(picture(false));
  Scene holed = backdropOver(picture(true));
  EXPECT_TRUE(copies(*opaque.root, 2));
  const Image copied = render(*opaque.root, 2);
  // Seen through the shader: the same picture but for the one clear pixel.
  const Image shaded = render(*holed.root, 2);
  writePng(copied, sample("picture_copy.png"));
  ASSERT_EQ(copied.width, 200);
  int differing = 0;
  for (int y = 0; y < copied.height; y++) {
    for (int x = 0; x < copied.width; x++) {
      const uint8_t *a = at(copied, x, y), *b = at(shaded, x, y);
      for (int i = 0; i < 4; i++) {
        // The backdrop starts at point (10, 6), which is pixel (20, 12) at scale 2. That is where
        // the hole lies and the only place the images may differ.
        if (x == 20 && y == 12) continue;
        differing += std::abs(a[i] - b[i]) > 1;
      }
    }
  }
  EXPECT_EQ(differing, 0);
  // Upright: the stripe at the top, the first quadrant at the bottom left.
  EXPECT_EQ(at(copied, 60, 107)[0], 255);
  EXPECT_EQ(at(copied, 30, 20)[0], 204);
  EXPECT_EQ(at(copied, 19, 20)[0], 51);
  // The clear pixel lets the background through.
  EXPECT_EQ(at(shaded, 20, 12)[0], 51);
}

TEST_F(PictureCopyTest, ACopyKeepsToTheClipAbove) {
  Scene s = backdropOver(picture(false));
  auto clip = Layer::make();
  clip->setFrame({0, 0, 40, 60});
  clip->setMasksToBounds(true);
  s.backdrop->removeFromSuperlayer();
  clip->addSublayer(s.backdrop);
  s.root->addSublayer(clip);
  // Makes sure the clipped picture still takes the copying path, or the probes below would say
  // nothing about it.
  ASSERT_TRUE(copies(*s.root, 2));
  const Image img = render(*s.root, 2);
  EXPECT_EQ(at(img, 70, 20)[0], 204);
  // The clip ends at pixel 80. An unclipped copy would show the second quadrant here, with a red
  // of about 26, not the root's 51.
  EXPECT_EQ(at(img, 85, 20)[0], 51);
}

TEST_F(PictureCopyTest, OnlyPixelForPixelPicturesAreCopied) {
  struct Case {
    const char* what;
    double scale;
    Rect frame;
    double rotation;
    double opacity;
    double radius;
    bool copied;
  } cases[] = {
      {"pixel for pixel", 2, {10, 6, 64, 48}, 0, 1, 0, true},
      {"stretched", 1, {10, 6, 64, 48}, 0, 1, 0, false},
      {"half a pixel off", 2, {10.25, 6, 64, 48}, 0, 1, 0, false},
      {"turned", 2, {10, 6, 64, 48}, 0.1, 1, 0, false},
      {"see-through", 2, {10, 6, 64, 48}, 0, 0.5, 0, false},
      {"rounded", 2, {10, 6, 64, 48}, 0, 1, 4, false},
  };
  // Each case after the first departs from it in one respect, and gets a fresh scene so nothing
  // carries over. Moving to 10.25 points, for example, puts the picture at pixel 20.5, between
  // target pixels.
  for (const Case& c : cases) {
    Scene s = backdropOver(picture(false));
    s.backdrop->setFrame(c.frame);
    s.backdrop->setRotation(c.rotation);
    s.backdrop->setOpacity(c.opacity);
    s.backdrop->setCornerRadius(c.radius);
    EXPECT_EQ(copies(*s.root, c.scale), c.copied) << c.what;
  }
}

}  // namespace
}  // namespace pg::testing
