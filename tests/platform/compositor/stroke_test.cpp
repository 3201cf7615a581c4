#include <gtest/gtest.h>

#include <cairo.h>

#include "compositor_test_util.h"
#include "platform/canvas/bitmap.h"
#include "platform/image/image.h"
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
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgba(cr, 0.9, 0.5, 0.2, 0.8);
  cairo_stroke(cr);
  Image want = ref->toImage();

  writePng(got, sample("trimmed_stroke.png"));
  writePng(want, sample("trimmed_stroke_cairo.png"));
  ImageDiff d = compareImages(got, want);
  ASSERT_TRUE(d.sameSize);
  EXPECT_LE(d.maxDiff, 24) << "mean " << d.meanDiff;
  EXPECT_LE(d.meanDiff, 0.25);
  // The trim really cut: nothing at the untrimmed start or end.
  EXPECT_EQ(at(got, 25, 20)[3], 0);
  EXPECT_EQ(at(got, 45, 100)[3], 0);
}

}  // namespace
}  // namespace pg::testing
