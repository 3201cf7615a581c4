#pragma once
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/canvas/bitmap.h"

namespace pg {

// Straight (not premultiplied) colour, each 0..1.
struct Rgba {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;
};

// An outline in the drawing context's units (points in a Bitmap). Quadratic segments
// become the equivalent cubic ones.
class CanvasPath {
 public:
  CanvasPath& moveTo(double x, double y);
  CanvasPath& lineTo(double x, double y);
  CanvasPath& quadTo(double cx, double cy, double x, double y);
  CanvasPath& curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
  CanvasPath& close();
  CanvasPath& addRect(double x, double y, double width, double height);
  CanvasPath& addEllipse(double cx, double cy, double rx, double ry);
  CanvasPath& addCircle(double cx, double cy, double r) { return addEllipse(cx, cy, r, r); }

  bool empty() const { return ops_.empty(); }
  // Replaces the context's current path with this one.
  void apply(cairo_t* cr) const;

 private:
  enum class Op : uint8_t { move, line, curve, close, ellipse };
  struct Step {
    Op op;
    double v[6];
  };
  std::vector<Step> ops_;
  double lastX_ = 0, lastY_ = 0, startX_ = 0, startY_ = 0;
};

enum class CanvasFillRule : uint8_t { nonzero, evenOdd };

void fillPath(cairo_t* cr, const CanvasPath& path, Rgba colour, CanvasFillRule rule = CanvasFillRule::nonzero);
void fillRect(cairo_t* cr, double x, double y, double width, double height, Rgba colour);
void fillCircle(cairo_t* cr, double cx, double cy, double r, Rgba colour);
// Strokes with round caps and joins.
void strokePath(cairo_t* cr, const CanvasPath& path, Rgba colour, double lineWidth);

// Narrows the context's clip to the path until the scope ends.
class ClipScope {
 public:
  ClipScope(cairo_t* cr, const CanvasPath& path, CanvasFillRule rule = CanvasFillRule::nonzero);
  ~ClipScope();
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  cairo_t* cr_;
};

struct GradientStop {
  double location = 0;  // 0..1
  Rgba colour;
};

// Whether a gradient also paints beyond its start (with the first colour) or its end
// (with the last): the start side of an axial gradient lies behind its first point, of a
// radial one inside its first circle.
enum class GradientExtend : uint8_t { none = 0, before = 1, after = 2, both = 3 };

// Paints the gradient over the whole current clip; with no extension only the band
// between the two points is touched.
void axialGradient(cairo_t* cr, double x0, double y0, double x1, double y1,
                   const std::vector<GradientStop>& stops,
                   GradientExtend extend = GradientExtend::none);
// Between the circle (x0, y0, r0) and the circle (x1, y1, r1). One-sided extension is
// exact for circles sharing a centre; for others the end circle bounds the "before" side.
void radialGradient(cairo_t* cr, double x0, double y0, double r0, double x1, double y1, double r1,
                    const std::vector<GradientStop>& stops,
                    GradientExtend extend = GradientExtend::none);

// A soft glow: a radial gradient about (x, y) from radius 0 to r, from (red, green,
// blue) at `alpha` in the centre to the same colour at alpha 0 at r, not extended.
void radialGlow(cairo_t* cr, double x, double y, double r, double red, double green, double blue,
                double alpha);
inline void radialGlow(Bitmap& bitmap, double x, double y, double r, double red, double green,
                       double blue, double alpha) {
  radialGlow(bitmap.cairo(), x, y, r, red, green, blue, alpha);
}

}  // namespace pg
