/*
 * Strokes polylines on shape layers through the compositor and checks the resulting pixels. The
 * reference is a Cairo stroke of the same geometry, a second route through the compositor, or
 * channel values worked out by hand. Each test builds a root layer, adds shape layers that fill
 * its bounds, renders the tree and compares whole images or single pixels. Comparisons with Cairo
 * leave room for differences at the edges, while two compositor routes must agree exactly. The
 * expected channel values count on colours being premultiplied by alpha.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include "compositor_test_util.h"
#include "platform/canvas/bitmap.h"
#include "platform/image/image.h"
#include "platform/layers/animation.h"
#include "platform/layers/shape_layer.h"

namespace pg::testing {
namespace {

using StrokeTest = CompositorTest;

// An open polyline 100 + 80 + 80 = 260 points long.
const Path kZig = Path::polyline({{20, 20}, {120, 20}, {120, 100}, {40, 100}});

TEST_F(StrokeTest, TrimmedRoundStrokeMatchesCairo) {
  auto r = root(160, 120);
  auto s = ShapeLayer::make();
  s->setFrame(r->bounds());
  s->setPath(kZig);
  s->setFillColor({});
  s->setStrokeColor({0.9, 0.5, 0.2, 0.8});
  s->setLineWidth(9);
  s->setLineCap(LineCap::round);
  s->setStrokeStart(0.2);  // 52 points in: (72, 20)
  s->setStrokeEnd(0.85);   // 221 points in: (79, 100)
  r->addSublayer(s);
  Image got = render(*r);

  // The same sub-path stroked by Cairo, coordinates y up like the layers'.
  auto ref = makeBitmap(160, 120, 1);
  ASSERT_TRUE(ref);
  cairo_t* cr = ref->cairo();
  cairo_move_to(cr, 72, 20);
  cairo_line_to(cr, 120, 20);
  cairo_line_to(cr, 120, 100);
  cairo_line_to(cr, 79, 100);
  cairo_set_line_width(cr, 9);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The layer is given no join, so the match holds only while its default join is round.
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgba(cr, 0.9, 0.5, 0.2, 0.8);
  cairo_stroke(cr);
  Image want = ref->toImage();

  writePng(got, sample("trimmed_stroke.png"));
  writePng(want, sample("trimmed_stroke_cairo.png"));
  ImageDiff d = compareImages(got, want);
  ASSERT_TRUE(d.sameSize);
  // Two rasterizers may shade edge pixels differently, so a single pixel may be off by up to 24,
  // but the low mean keeps such pixels few.
  EXPECT_LE(d.maxDiff, 24) << "mean " << d.meanDiff;
  EXPECT_LE(d.meanDiff, 0.25);
  // The trim really cut: nothing at the untrimmed start or end.
  EXPECT_EQ(at(got, 25, 20)[3], 0);
  // The round caps reach 4.5 points past the cuts, to x = 67.5 and x = 74.5, so both probes lie
  // well outside the drawn part.
  EXPECT_EQ(at(got, 45, 100)[3], 0);
}

// Cairo's version of a stroked polyline, for comparison.
Image cairoStroke(double w, double h, double scale, std::initializer_list<Point> points,
                  double width, cairo_line_cap_t cap, Color c) {
  // Points and width are passed on unscaled even at scale 2, so the bitmap's context has to apply
  // the scale itself.
  auto ref = makeBitmap(w, h, scale);
  cairo_t* cr = ref->cairo();
  bool first = true;
  // The first point only places the pen; an empty list leaves the bitmap without a stroke.
  for (Point p : points) {
    if (first)
      cairo_move_to(cr, p.x, p.y);
    else
      cairo_line_to(cr, p.x, p.y);
    first = false;
  }
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, cap);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  cairo_stroke(cr);
  return ref->toImage();
}

TEST_F(StrokeTest, CapsAndHairlinesAtDisplayScaleMatchCairo) {
  struct Case {
    const char* name;
    LineCap cap;
    cairo_line_cap_t cairoCap;
    double width;
    double scale;
  };
  // Square caps add half the width, 3.5 points, at each end, which butt caps do not. The thin line
  // is 0.9 × 2 = 1.8 pixels wide, so edge shading makes up much of it.
  const Case cases[] = {
      {"butt", LineCap::butt, CAIRO_LINE_CAP_BUTT, 7, 1},
      {"square", LineCap::square, CAIRO_LINE_CAP_SQUARE, 7, 1},
      {"thin_round_2x", LineCap::round, CAIRO_LINE_CAP_ROUND, 0.9, 2},
  };
  const Color colour{0.3, 0.8, 1, 0.9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = root(120, 90);
    auto s = ShapeLayer::make();
    s->setFrame(r->bounds());
    // A slanted zigzag: joins at several angles, caps at both ends.
    s->setPath(Path::polyline({{15, 15}, {50, 70}, {70, 30}, {105, 60}}));
    s->setFillColor({});
    s->setStrokeColor(colour);
    s->setLineWidth(c.width);
    s->setLineCap(c.cap);
    r->addSublayer(s);
    Image got = render(*r, c.scale);
    Image want = cairoStroke(120, 90, c.scale, {{15, 15}, {50, 70}, {70, 30}, {105, 60}}, c.width,
                             c.cairoCap, colour);
    writePng(got, sample(std::string("caps_") + c.name + ".png"));
    writePng(want, sample(std::string("caps_") + c.name + "_cairo.png"));
    ImageDiff d = compareImages(got, want);
    // A size mismatch ends the whole test, remaining cases included.
    ASSERT_TRUE(d.sameSize);
    EXPECT_LE(d.maxDiff, 40) << "mean " << d.meanDiff;
    EXPECT_LE(d.meanDiff, 0.4);
  }
}

// One stroke has to cover its area as a single shape. Painted once, alpha 0.5 gives 128; a segment
// blended over another of the same stroke would give 0.75, or 191, at the crossing and the turns.
TEST_F(StrokeTest, OverlapsOfOneStrokePaintOnce) {
  auto r = root(100, 100);
  auto s = ShapeLayer::make();
  s->setFrame(r->bounds());
  // Crosses itself at (50, 50) and turns sharply at (90, 90) and (90, 10).
  s->setPath(Path::polyline({{10, 10}, {90, 90}, {90, 10}, {10, 90}}));
  s->setFillColor({});
  s->setStrokeColor({1, 0, 0, 0.5});
  s->setLineWidth(8);
  s->setLineCap(LineCap::round);
  r->addSublayer(s);
  // A second stroke over the first still blends with it.
  auto t = ShapeLayer::make();
  t->setFrame(r->bounds());
  t->setPath(Path::polyline({{10, 20}, {30, 20}}));
  t->setFillColor({});
  t->setStrokeColor({0, 0, 1, 0.5});
  t->setLineWidth(8);
  r->addSublayer(t);
  Image img = render(*r);
  writePng(img, sample("self_crossing.png"));
  for (auto [x, y] : {std::pair{50, 50}, std::pair{88, 87}, std::pair{88, 12}, std::pair{30, 30}}) {
    SCOPED_TRACE(::testing::Message() << x << "," << y);
    EXPECT_NEAR(at(img, x, y)[3], 128, 1);
    EXPECT_NEAR(at(img, x, y)[0], 128, 1);
  }
  // Where the blue stroke crosses the red one: blue over red, 0.5 + 0.5 × 0.5.
  const uint8_t* both = at(img, 20, 20);
  // Blue on top keeps its own 0.5 × 255 = 128, while the red below is halved again to 0.25 × 255 =
  // 64.
  EXPECT_NEAR(both[3], 191, 1);
  EXPECT_NEAR(both[2], 128, 1);
  EXPECT_NEAR(both[0], 64, 1);
}

TEST_F(StrokeTest, BatchedAndSingleStrokeDrawsLookTheSame) {
  auto r = root(200, 100);
  for (int i = 0; i < 300; i++) {  // more than one stencil round of 255
    auto s = ShapeLayer::make();
    s->setFrame(r->bounds());
    // Start points stay within x 10 to 189 and y 10 to 89, so the strokes overlap heavily and some
    // run past the right edge, up to 189 + 15 = 204.
    double x = 10 + (i * 7) % 180, y = 10 + (i * 13) % 80;
    s->setPath(Path::polyline({{x, y}, {x + 15, y + 8}, {x + 3, y + 12}, {x + 12, y - 6}}));
    s->setFillColor({});
    // At alpha 0.4 an overlap depends on the paint order, and the colour shifts with i, so strokes
    // drawn out of order would change the picture.
    s->setStrokeColor({0.2 + 0.002 * i, 0.6, 1 - 0.003 * i, 0.4});
    s->setLineWidth(1 + i % 4);
    s->setLineCap(i % 2 ? LineCap::round : LineCap::butt);
    r->addSublayer(s);
  }
  Image batched = render(*r);
  Compositor single(device, false);
  gpu::RenderTarget target(device, 200, 100);
  single.draw(*r, 1, target, 0);
  Image one = target.readPixels();
  writePng(batched, sample("many_strokes.png"));
  EXPECT_LT(single.stats().drawCalls, 1000);
  // At least one draw call per stroke shows that this compositor did not merge them; otherwise the
  // comparison below would set batching against batching.
  EXPECT_GE(single.stats().drawCalls, 300);
  ImageDiff d = compareImages(batched, one);
  EXPECT_EQ(d.maxDiff, 0);
}

TEST_F(StrokeTest, AFramebufferWithoutStencilGetsTheSamePicture) {
  auto r = root(90, 60);
  auto s = ShapeLayer::make();
  s->setFrame(r->bounds());
  s->setPath(Path::polyline({{10, 10}, {80, 50}, {80, 10}, {10, 50}}));
  s->setFillColor({});
  s->setStrokeColor({0.2, 0.9, 0.4, 0.5});
  s->setLineWidth(6);
  s->setLineCap(LineCap::round);
  r->addSublayer(s);
  Image viaTarget = render(*r);
  // A window surface without stencil: drawn aside, then copied in.
  gpu::RenderTarget plain(device, 90, 60);
  Compositor other(device);
  // This overload gets only a framebuffer and its pixel size, not the target object; the result is
  // still read back through the target that owns it.
  other.draw(*r, 1, plain.framebuffer(), 90, 60, 0);
  Image viaCopy = plain.readPixels();
  ImageDiff d = compareImages(viaTarget, viaCopy);
  EXPECT_TRUE(d.sameSize);
  EXPECT_EQ(d.maxDiff, 0);
  EXPECT_EQ(at(viaCopy, 45, 30)[3], 128);  // the crossing, painted once
}

TEST_F(StrokeTest, AnimatedTrimIsDrawnAtTheGivenTime) {
  auto r = root(120, 40);
  auto s = ShapeLayer::make();
  s->setFrame(r->bounds());
  s->setPath(Path::polyline({{10, 20}, {110, 20}}));
  s->setFillColor({});
  s->setStrokeColor({1, 1, 1, 1});
  s->setLineWidth(6);
  s->setStrokeEnd(0);
  // At time 11 the animation is (11 - 10) / 4 = 0.25 through, and a quarter of the 100 point line
  // ends at 10 + 25 = 35. The probes at 30 and 40 sit 5 points either side of that end.
  BasicAnimation grow("strokeEnd");
  grow.fromValue = 0.0;
  grow.toValue = 1.0;
  grow.beginTime = 10;
  grow.duration = 4;
  s->addAnimation(grow, "grow");
  r->addSublayer(s);
  Image img = render(*r, 1, 11);  // a quarter: up to x = 35
  EXPECT_EQ(at(img, 30, 20)[3], 255);
  EXPECT_EQ(at(img, 40, 20)[3], 0);
  img = render(*r, 1, 20);  // removed after its end: the model's 0 shows
  EXPECT_EQ(at(img, 30, 20)[3], 0);
}

}  // namespace
}  // namespace pg::testing
