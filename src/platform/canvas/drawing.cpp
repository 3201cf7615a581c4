/*
 * Draws paths, clips and gradients on a Cairo context. A path is a list of recorded steps that
 * holds no Cairo state; apply replays it into the context just before a fill, stroke or clip uses
 * it. The builder methods also track the current point and the start of the subpath, because a
 * quadratic segment is turned into a cubic from where the last step ended. Painting functions undo
 * their state changes with cairo_save and cairo_restore, while the clip scope holds that pair open
 * for its lifetime.
 */
#include "platform/canvas/drawing.h"

#include <algorithm>
#include <cmath>

namespace pg {

namespace {

// Far enough to cover any screen, near enough for Cairo's fixed-point coordinates.
constexpr double kFar = 1e5;

void setSource(cairo_t* cr, Rgba c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void addStops(cairo_pattern_t* pattern, const std::vector<GradientStop>& stops) {
  std::vector<GradientStop> sorted = stops;
  // The sort looks at raw locations, before clamping, and is stable, so stops that share an offset
  // keep the caller's order: two stops at 0.5 make a hard edge from the first colour to the
  // second.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.location < b.location; });
  for (const auto& s : sorted)
    cairo_pattern_add_color_stop_rgba(pattern, std::clamp(s.location, 0.0, 1.0), s.colour.r,
                                      s.colour.g, s.colour.b, s.colour.a);
}

bool has(GradientExtend e, GradientExtend bit) {
  return (uint8_t(e) & uint8_t(bit)) != 0;
}

// The half-plane through (px, py) on the side (dx, dy) points to (a unit vector).
void addHalfPlane(cairo_t* cr, double px, double py, double dx, double dy) {
  // (nx, ny) runs along the edge. For the point (10, 0) and direction (1, 0) it is (0, 1), giving
  // a rectangle from x = 10 to 100010 and y from -100000 to 100000.
  double nx = -dy, ny = dx;
  cairo_move_to(cr, px + nx * kFar, py + ny * kFar);
  cairo_line_to(cr, px - nx * kFar, py - ny * kFar);
  cairo_line_to(cr, px - nx * kFar + dx * kFar, py - ny * kFar + dy * kFar);
  cairo_line_to(cr, px + nx * kFar + dx * kFar, py + ny * kFar + dy * kFar);
  cairo_close_path(cr);
}

}  // namespace

CanvasPath& CanvasPath::moveTo(double x, double y) {
  ops_.push_back({Op::move, {x, y}});
  lastX_ = startX_ = x;
  lastY_ = startY_ = y;
  return *this;
}

CanvasPath& CanvasPath::lineTo(double x, double y) {
  // With no current point there is nothing to draw a line from, so the first point only starts the
  // subpath.
  if (ops_.empty()) return moveTo(x, y);
  ops_.push_back({Op::line, {x, y}});
  lastX_ = x;
  lastY_ = y;
  return *this;
}

CanvasPath& CanvasPath::quadTo(double cx, double cy, double x, double y) {
  // This must come before lastX_ and lastY_ are read. In the conversion below, a start of (0, 0),
  // control (3, 3) and end (6, 0) give cubic controls (2, 2) and (4, 2).
  if (ops_.empty()) moveTo(cx, cy);
  // The cubic with control points two thirds of the way to the quadratic's one.
  double x0 = lastX_, y0 = lastY_;
  return curveTo(x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0), x + 2.0 / 3.0 * (cx - x),
                 y + 2.0 / 3.0 * (cy - y), x, y);
}

CanvasPath& CanvasPath::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  if (ops_.empty()) moveTo(c1x, c1y);
  ops_.push_back({Op::curve, {c1x, c1y, c2x, c2y, x, y}});
  lastX_ = x;
  lastY_ = y;
  return *this;
}

CanvasPath& CanvasPath::close() {
  if (ops_.empty()) return *this;
  ops_.push_back({Op::close, {}});
  // Closing moves Cairo's current point back to the subpath's start; a following quadTo needs the
  // same point here.
  lastX_ = startX_;
  lastY_ = startY_;
  return *this;
}

CanvasPath& CanvasPath::addRect(double x, double y, double width, double height) {
  moveTo(x, y);
  lineTo(x + width, y);
  lineTo(x + width, y + height);
  lineTo(x, y + height);
  return close();
}

CanvasPath& CanvasPath::addEllipse(double cx, double cy, double rx, double ry) {
  ops_.push_back({Op::ellipse, {cx, cy, rx, ry}});
  // The arc starts and closes at angle 0, the rightmost point, so later segments continue from
  // there.
  lastX_ = startX_ = cx + rx;
  lastY_ = startY_ = cy;
  return *this;
}

void CanvasPath::apply(cairo_t* cr) const {
  cairo_new_path(cr);
  for (const auto& s : ops_) {
    switch (s.op) {
      case Op::move:
        cairo_move_to(cr, s.v[0], s.v[1]);
        break;
      case Op::line:
        cairo_line_to(cr, s.v[0], s.v[1]);
        break;
      case Op::curve:
        cairo_curve_to(cr, s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], s.v[5]);
        break;
      case Op::close:
        cairo_close_path(cr);
        break;
      case Op::ellipse:
        // A zero scale would make the matrix singular and put the context into an error state, so
        // flat ellipses are skipped.
        if (s.v[2] <= 0 || s.v[3] <= 0) break;
        cairo_save(cr);
        cairo_translate(cr, s.v[0], s.v[1]);
        cairo_scale(cr, s.v[2], s.v[3]);
        // Without a new subpath Cairo would join the previous point to the arc with a line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_close_path(cr);
        // The points are already transformed when added, so undoing the scale here keeps the
        // outline and leaves a later stroke's pen round.
        cairo_restore(cr);
        break;
    }
  }
}

void fillPath(cairo_t* cr, const CanvasPath& path, Rgba colour, CanvasFillRule rule) {
  // The saved state covers the source and fill rule but not the path: whatever path the context
  // held is replaced and then consumed by the fill.
  cairo_save(cr);
  path.apply(cr);
  cairo_set_fill_rule(
      cr, rule == CanvasFillRule::nonzero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  setSource(cr, colour);
  cairo_fill(cr);
  cairo_restore(cr);
}

void fillRect(cairo_t* cr, double x, double y, double width, double height, Rgba colour) {
  fillPath(cr, CanvasPath().addRect(x, y, width, height), colour);
}

void fillCircle(cairo_t* cr, double cx, double cy, double r, Rgba colour) {
  fillPath(cr, CanvasPath().addCircle(cx, cy, r), colour);
}

void strokePath(cairo_t* cr, const CanvasPath& path, Rgba colour, double lineWidth) {
  cairo_save(cr);
  path.apply(cr);
  cairo_set_line_width(cr, lineWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  setSource(cr, colour);
  cairo_stroke(cr);
  cairo_restore(cr);
}

ClipScope::ClipScope(cairo_t* cr, const CanvasPath& path, CanvasFillRule rule) : cr_(cr) {
  // Cairo can only shrink a clip, so the old one comes back through the matching restore in the
  // destructor. Scopes on one context must therefore nest, and the context must outlive them.
  cairo_save(cr);
  path.apply(cr);
  cairo_set_fill_rule(
      cr, rule == CanvasFillRule::nonzero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr);
}

ClipScope::~ClipScope() {
  cairo_restore(cr_);
}

void axialGradient(cairo_t* cr, double x0, double y0, double x1, double y1,
                   const std::vector<GradientStop>& stops, GradientExtend extend) {
  double len = std::hypot(x1 - x0, y1 - y0);
  // Coinciding points give no direction to divide by; the negated test also rejects NaN.
  if (stops.empty() || !(len > 0)) return;
  double dx = (x1 - x0) / len, dy = (y1 - y0) / len;
  cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
  addStops(pattern, stops);
  cairo_save(cr);
  if (extend == GradientExtend::none) {
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
  } else {
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // Padding extends both ways; a one-sided extension clips the other side away.
    if (!has(extend, GradientExtend::after)) {
      // Without "after", only the side of the end point facing the start is kept. cairo_clip
      // intersects with the clip so far and empties the path for the next half-plane.
      addHalfPlane(cr, x1, y1, -dx, -dy);
      cairo_clip(cr);
    }
    if (!has(extend, GradientExtend::before)) {
      addHalfPlane(cr, x0, y0, dx, dy);
      cairo_clip(cr);
    }
  }
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_restore(cr);
  // The context took its own reference in cairo_set_source, so this one has to be dropped
  // separately.
  cairo_pattern_destroy(pattern);
}

void radialGradient(cairo_t* cr, double x0, double y0, double r0, double x1, double y1, double r1,
                    const std::vector<GradientStop>& stops, GradientExtend extend) {
  if (stops.empty() || r0 < 0 || r1 < 0 || (r0 == 0 && r1 == 0)) return;
  cairo_pattern_t* pattern = cairo_pattern_create_radial(x0, y0, r0, x1, y1, r1);
  addStops(pattern, stops);
  cairo_save(cr);
  if (extend == GradientExtend::none) {
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
  } else {
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    if (!has(extend, GradientExtend::after)) {
      cairo_new_path(cr);
      cairo_arc(cr, x1, y1, r1, 0, 2 * M_PI);
      cairo_clip(cr);
    }
    // The start circle is cut out as a hole: under the even-odd rule its inside is crossed twice,
    // by rectangle and circle. A zero radius leaves nothing to cut.
    if (!has(extend, GradientExtend::before) && r0 > 0) {
      cairo_new_path(cr);
      cairo_rectangle(cr, x0 - kFar, y0 - kFar, 2 * kFar, 2 * kFar);
      cairo_new_sub_path(cr);
      cairo_arc(cr, x0, y0, r0, 0, 2 * M_PI);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_clip(cr);
    }
  }
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
}

void radialGlow(cairo_t* cr, double x, double y, double r, double red, double green, double blue,
                double alpha) {
  if (!(r > 0)) return;
  radialGradient(cr, x, y, 0, x, y, r, {{0, {red, green, blue, alpha}}, {1, {red, green, blue, 0}}},
                 GradientExtend::none);
}

}  // namespace pg
