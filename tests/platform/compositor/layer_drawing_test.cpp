/*
 * Builds small layer trees, renders them offscreen and checks the pixels against a Cairo drawing
 * or against colours worked out by hand. The cases cover borders, opacity, transforms, gradients,
 * bitmap and surface contents, fill rules and clipping. Probes sit where the expected colour is
 * flat or easily computed, and the tolerance grows only where blending or interpolation shifts the
 * value. Colours read back are premultiplied by alpha, and y counts upwards from the bottom, as in
 * the layers' own coordinates.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "compositor_test_util.h"
#include "platform/canvas/bitmap.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/render_target.h"
#include "platform/image/image.h"
#include "platform/layers/gradient_layer.h"
#include "platform/layers/shape_layer.h"
#include "platform/layers/surface_layer.h"

namespace pg::testing {
namespace {

using LayerDrawingTest = CompositorTest;

std::array<int, 4> px(const Image& img, int x, int y) {
  const uint8_t* p = at(img, x, y);
  return {p[0], p[1], p[2], p[3]};
}

// Checks the channels without stopping at a mismatch, so one run reports all four and names the
// probe through `where`.
void expectNear(std::array<int, 4> got, std::array<int, 4> want, int tolerance, const char* where) {
  for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], want[i], tolerance) << where << " channel " << i;
}

TEST_F(LayerDrawingTest, RoundedPanelWithBorderMatchesCairo) {
  auto r = root(140, 100);
  auto panel = Layer::make();
  panel->setFrame({20, 15, 100, 70});
  panel->setBackgroundColor({0.1, 0.2, 0.6, 0.7});
  panel->setCornerRadius(12);
  panel->setBorderWidth(2);
  panel->setBorderColor({1, 0.8, 0.2, 1});
  r->addSublayer(panel);
  Image got = render(*r, 2);

  auto ref = makeBitmap(140, 100, 2);
  cairo_t* cr = ref->cairo();
  // Adds a closed rounded rectangle to the current path. cairo_arc joins each arc to the last
  // point with a straight line, which draws the sides; the new sub-path keeps the first arc from
  // being joined to an earlier outline.
  auto rounded = [&](double x, double y, double w, double h, double rad) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x + rad, y + h - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x + rad, y + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_arc(cr, x + w - rad, y + rad, rad, 3 * M_PI / 2, 2 * M_PI);
    cairo_close_path(cr);
  };
  rounded(20, 15, 100, 70, 12);
  cairo_set_source_rgba(cr, 0.1, 0.2, 0.6, 0.7);
  cairo_fill(cr);
  // The border lies inside the bounds.
  rounded(20, 15, 100, 70, 12);
  // The inner outline is inset by the border width of 2 on each side: 100 - 4 = 96 wide, 70 - 4 =
  // 66 high, radius 12 - 2 = 10. Under the even-odd rule the area inside both outlines is left
  // out, so only the ring is painted.
  rounded(22, 17, 96, 66, 10);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgba(cr, 1, 0.8, 0.2, 1);
  cairo_fill(cr);
  Image want = ref->toImage();
  writePng(got, sample("panel.png"));
  writePng(want, sample("panel_cairo.png"));
  ImageDiff d = compareImages(got, want);
  // Single pixels on the curved edges may differ between two antialiasing methods, while the low
  // mean stops a whole area from being off.
  EXPECT_LE(d.maxDiff, 48) << "mean " << d.meanDiff;
  EXPECT_LE(d.meanDiff, 0.5);
}

TEST_F(LayerDrawingTest, OpacityMultipliesDownTheTreeAndHiddenHidesSubtrees) {
  auto r = root(40, 20);
  auto parent = Layer::make();
  parent->setFrame({0, 0, 40, 20});
  parent->setOpacity(0.5);
  auto child = Layer::make();
  child->setFrame({0, 0, 20, 20});
  child->setBackgroundColor({1, 1, 1, 1});
  child->setOpacity(0.5);
  parent->addSublayer(child);
  auto gone = Layer::make();
  gone->setFrame({20, 0, 20, 20});
  gone->setBackgroundColor({1, 1, 1, 1});
  gone->setHidden(true);
  parent->addSublayer(gone);
  r->addSublayer(parent);
  Image img = render(*r);
  // 0.5 × 0.5 leaves a quarter of 255, about 64, and premultiplied white has that same value in
  // its colour channels.
  expectNear(px(img, 10, 10), {64, 64, 64, 64}, 1, "child");
  expectNear(px(img, 30, 10), {0, 0, 0, 0}, 0, "hidden");
}

TEST_F(LayerDrawingTest, PositionAnchorRotationAndScalePlaceSublayers) {
  auto r = root(100, 100);
  auto box = Layer::make();
  box->setBounds({0, 0, 40, 10});
  // The anchor is a fraction of the bounds, here the local point (0, 5) in the middle of the left
  // edge. It lands on the position, and rotation and scale turn around it, so the box grows away
  // from (50, 20).
  box->setAnchorPoint({0, 0.5});
  box->setPosition({50, 20});
  box->setRotation(M_PI / 2);  // now points up from (50, 20)
  box->setScale(1.5);          // 60 long, 15 wide
  box->setBackgroundColor({0, 1, 0, 1});
  auto tip = Layer::make();  // in the box's own coordinates, at its far end
  // The parent's transform carries the tip along: local x 36 to 40 becomes y 20 + 36 × 1.5 = 74 to
  // 20 + 40 × 1.5 = 80.
  tip->setFrame({36, 0, 4, 10});
  tip->setBackgroundColor({1, 0, 0, 1});
  box->addSublayer(tip);
  r->addSublayer(box);
  Image img = render(*r);
  writePng(img, sample("transform.png"));
  // Green from y 20 to 74, red to 80, x from 42.5 to 57.5.
  expectNear(px(img, 50, 21), {0, 255, 0, 255}, 0, "base");
  expectNear(px(img, 50, 60), {0, 255, 0, 255}, 0, "middle");
  expectNear(px(img, 50, 77), {255, 0, 0, 255}, 0, "tip");
  expectNear(px(img, 50, 81), {0, 0, 0, 0}, 0, "beyond the tip");
  expectNear(px(img, 43, 50), {0, 255, 0, 255}, 0, "left edge");
  expectNear(px(img, 41, 50), {0, 0, 0, 0}, 0, "outside");
}

TEST_F(LayerDrawingTest, AxialGradientExtendsAndRadialFadesToItsEdge) {
  auto r = root(100, 100);
  auto sky = GradientLayer::make();
  sky->setFrame({0, 0, 50, 100});
  sky->setColors({{1, 0, 0, 1}, {0, 0, 1, 1}});
  sky->setStartPoint({0.5, 0.2});  // below 20 % the first colour continues
  sky->setEndPoint({0.5, 0.8});
  r->addSublayer(sky);
  auto flash = GradientLayer::make();
  flash->setType(GradientLayer::Type::radial);
  flash->setFrame({50, 0, 50, 50});
  flash->setColors({{1, 1, 1, 1}, {1, 1, 1, 0}});
  flash->setStartPoint({0.5, 0.5});
  // For a radial gradient the end point sets the radius along each axis, 25 here, not a point the
  // edge passes through. The corner lies about 35 from the centre, so it is already fully
  // transparent.
  flash->setEndPoint({1, 1});
  r->addSublayer(flash);
  Image img = render(*r);
  writePng(img, sample("gradients.png"));
  expectNear(px(img, 25, 5), {255, 0, 0, 255}, 1, "before start");
  expectNear(px(img, 25, 95), {0, 0, 255, 255}, 1, "after end");
  // The pixel's centre is at y 50.5 and the ramp runs from 20 to 80, so t = 30.5 / 60, about
  // 0.508: red 125, blue 130.
  expectNear(px(img, 25, 50), {125, 0, 130, 255}, 3, "middle");
  // Radial: t = distance / 25 from (75, 25).
  expectNear(px(img, 75, 25), {252, 252, 252, 252}, 4, "centre");
  expectNear(px(img, 87, 25), {131, 131, 131, 131}, 5, "half way");
  expectNear(px(img, 99, 49), {0, 0, 0, 0}, 0, "corner");
}

TEST_F(LayerDrawingTest, BitmapContentsUprightWithGravityAndMask) {
  // 4 × 2 pixels: left half red, right half green; top row lighter.
  auto bmp = Bitmap::withPixels(4, 2, 1);
  ASSERT_TRUE(bmp);
  cairo_t* cr = bmp->cairo();
  cairo_set_source_rgba(cr, 1, 0, 0, 1);
  cairo_rectangle(cr, 0, 0, 2, 2);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0, 1, 0, 1);
  cairo_rectangle(cr, 2, 0, 2, 2);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0, 0, 1, 1);  // top row (y up: from 1 to 2) blue on the left
  cairo_rectangle(cr, 0, 1, 1, 1);
  cairo_fill(cr);
  auto shared = std::make_shared<const Bitmap>(std::move(*bmp));

  auto r = root(120, 60);
  auto stretched = Layer::make();
  stretched->setFrame({0, 0, 40, 40});
  stretched->setContents(shared);
  auto filled = Layer::make();  // a 40 × 40 box shows the middle of the 2:1 picture
  filled->setFrame({60, 0, 40, 40});
  filled->setContents(shared);
  // Filling takes the larger of the scales 40 / 4 and 40 / 2, so one picture pixel covers 20
  // points and the picture starts at x 40. The probe at x 70 then reads picture x (70.5 - 40) / 20
  // = 1.525, slightly past the last red pixel's centre, where a little green mixes in; hence its
  // tolerance of 8.
  filled->setContentsGravity(ContentsGravity::resizeAspectFill);
  filled->setMasksToBounds(true);
  r->addSublayer(stretched);
  r->addSublayer(filled);
  Image img = render(*r);
  writePng(img, sample("bitmap.png"));
  // Filtered linearly, so probes keep away from texel boundaries.
  expectNear(px(img, 3, 36), {0, 0, 255, 255}, 0, "top left is the first row's start");
  expectNear(px(img, 5, 5), {255, 0, 0, 255}, 0, "bottom left");
  expectNear(px(img, 35, 5), {0, 255, 0, 255}, 0, "bottom right");
  // Aspect fill: 80 × 40 centred on the box, so x 60..100 shows picture x 1..3.
  expectNear(px(img, 70, 5), {255, 0, 0, 255}, 8, "filled left");
  expectNear(px(img, 95, 5), {0, 255, 0, 255}, 0, "filled right");
  // Without the mask the picture would reach from x 40 to 120 and colour both of these probes.
  expectNear(px(img, 55, 5), {0, 0, 0, 0}, 0, "cut off left");
  expectNear(px(img, 105, 5), {0, 0, 0, 0}, 0, "cut off right");
}

TEST_F(LayerDrawingTest, SurfaceFrameIsStretchedWithItsFirstRowAtTheBottom) {
  // GL rows 0..1 (the bottom) red, rows 2..3 blue.
  auto res = std::make_shared<gpu::SurfaceResources>("rows");
  // Fragment centres lie at y 0.5, 1.5, 2.5 and 3.5, so the test against 2.0 splits the four rows
  // evenly. This is the first pipeline added, the one drawFullScreen(0) draws with.
  res->addPipeline({{{"rows.vs", kFullScreenTriangleVs}},
                    {{"rows.fs",
                      "out vec4 c;\nvoid main() {\n"
                      "  c = gl_FragCoord.y < 2.0 ? vec4(1, 0, 0, 1) : vec4(0, 0, 1, 1);\n"
                      "}\n"}},
                    gpu::Blend::none,
                    0});
  auto r = root(80, 80);
  auto surface = SurfaceLayer::make();
  surface->setFrame({0, 0, 80, 80});
  surface->setRenderScale(0.05);  // 4 × 4 pixels, stretched
  surface->setResources(res);
  surface->beginFrame().drawFullScreen(0);
  surface->commitFrame();
  r->addSublayer(surface);
  Image img = render(*r);
  // Each row is stretched over 20 points, so y 10 and 70 lie well away from the change of colour
  // at y 40.
  expectNear(px(img, 40, 10), {255, 0, 0, 255}, 0, "bottom");
  expectNear(px(img, 40, 70), {0, 0, 255, 255}, 0, "top");
}

TEST_F(LayerDrawingTest, FillRulesAndMasking) {
  // A five-pointed star drawn in one stroke: its centre winds twice.
  Path star;
  for (int i = 0; i < 5; i++) {
    // Steps of 144° visit every second corner of a pentagon, starting at the top (40, 75), which
    // makes the edges cross and wind around the middle twice.
    double a = M_PI / 2 + i * 4 * M_PI / 5;
    Point p{40 + 35 * std::cos(a), 40 + 35 * std::sin(a)};
    i == 0 ? star.moveTo(p) : star.lineTo(p);
  }
  star.closeSubpath();
  auto r = root(160, 80);
  auto nonZero = ShapeLayer::make();
  nonZero->setFrame({0, 0, 80, 80});
  nonZero->setPath(star);
  nonZero->setFillColor({1, 1, 0, 1});
  auto evenOdd = ShapeLayer::make();
  evenOdd->setFrame({80, 0, 80, 80});
  evenOdd->setPath(star);
  evenOdd->setFillColor({1, 1, 0, 1});
  evenOdd->setFillRule(FillRule::evenOdd);
  // A clipping parent cuts the even-odd star's top off.
  auto clip = Layer::make();
  clip->setFrame({0, 0, 160, 60});
  clip->setMasksToBounds(true);
  clip->addSublayer(evenOdd);
  auto block = Layer::make();  // opaque and on whole pixels: cleared, and clipped all the same
  block->setFrame({140, 50, 20, 20});
  block->setBackgroundColor({1, 0, 0, 1});
  clip->addSublayer(block);
  r->addSublayer(nonZero);
  r->addSublayer(clip);
  Image img = render(*r);
  writePng(img, sample("fills.png"));
  expectNear(px(img, 40, 40), {255, 255, 0, 255}, 0, "non-zero centre");
  expectNear(px(img, 120, 40), {0, 0, 0, 0}, 0, "even-odd centre");
  // The arms are wound only once, so both fill rules paint them; this shows that the empty centre
  // is not a missing shape.
  expectNear(px(img, 105, 20), {255, 255, 0, 255}, 0, "even-odd lower left arm");
  expectNear(px(img, 40, 70), {255, 255, 0, 255}, 0, "non-zero top point");
  expectNear(px(img, 120, 70), {0, 0, 0, 0}, 0, "clipped top point");
  // The block spans y 50 to 70 and its parent ends at 60, so one probe falls on each side of the
  // cut.
  expectNear(px(img, 150, 55), {255, 0, 0, 255}, 0, "block");
  expectNear(px(img, 150, 65), {0, 0, 0, 0}, 0, "clipped block");
}

}  // namespace
}  // namespace pg::testing
