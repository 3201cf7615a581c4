/*
 * Turns a layer rectangle, a filled path or a stroked path into vertices appended to a shared
 * DrawList, and reports the range they took. A fill becomes triangle fans followed by a cover
 * rectangle. A stroke takes two passes: the first appends its segments run by run, keeps a widened
 * box for each and groups short neighbours; the second emits one quad per group. The second pass
 * has to wait for the whole first one, because each quad names the span of segments it may
 * overlap, and that span can reach into other runs.
 */
#include "platform/compositor/tessellation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pg {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Up to this many segments a stroke's segments are checked pairwise for overlap.
constexpr size_t kMaxPairwiseSegments = 512;
// At most this many short segments share one quad.
constexpr size_t kMaxGroupedSegments = 16;

}  // namespace

using Vertex = DrawList::Vertex;

DrawList::Span tessellateLayerQuad(const Rect& area, const Affine& world, DrawList& list) {
  // The margin is in local points, so pixels are divided by the scale: at a scale of 2, e is 0.75.
  // The lower limit keeps a collapsed transform from dividing by zero.
  double e = 1.5 / std::max(world.scaleFactor(), 1e-9);
  Point corners[4] = {{area.x - e, area.y - e},
                      {area.maxX() + e, area.y - e},
                      {area.maxX() + e, area.maxY() + e},
                      {area.x - e, area.maxY() + e}};
  const auto first = static_cast<uint32_t>(list.vertices.size());
  for (int i : {0, 1, 2, 0, 2, 3}) {
    Point p = world.apply(corners[i]);
    list.vertices.push_back({static_cast<float>(p.x), static_cast<float>(p.y),
                             static_cast<float>(corners[i].x), static_cast<float>(corners[i].y)});
  }
  return {first, 6};
}

bool tessellateFill(const Path& path, const Affine& world, DrawList& list, DrawList::FillDraw& op) {
  op.fans.first = static_cast<uint32_t>(list.vertices.size());
  double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
  for (const Path::Subpath& s : path.subpaths) {
    // Points of subpaths too short to fan still widen the bounds, so the cover rectangle may be
    // larger than the fans but never smaller.
    for (Point q : s.points) {
      Point p = world.apply(q);
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    if (s.points.size() < 3) continue;
    Point p0 = world.apply(s.points[0]);
    // A subpath of n points gives n - 2 triangles around its first point: 5 points make 3
    // triangles, 9 vertices.
    for (size_t i = 1; i + 1 < s.points.size(); i++) {
      Point p1 = world.apply(s.points[i]), p2 = world.apply(s.points[i + 1]);
      for (Point p : {p0, p1, p2})
        list.vertices.push_back({static_cast<float>(p.x), static_cast<float>(p.y), 0, 0});
    }
  }
  op.fans.count = static_cast<uint32_t>(list.vertices.size()) - op.fans.first;
  if (op.fans.count == 0) {
    list.vertices.resize(op.fans.first);
    return false;
  }
  op.coverFirst = static_cast<uint32_t>(list.vertices.size());
  Point c[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i : {0, 1, 2, 0, 2, 3})
    list.vertices.push_back({static_cast<float>(c[i].x), static_cast<float>(c[i].y), 0, 0});
  // Rounds outwards and adds a pixel on each side: x from 3.2 to 7.5 gives 2 to 9.
  op.box[0] = static_cast<int>(std::floor(x0)) - 1;
  op.box[1] = static_cast<int>(std::floor(y0)) - 1;
  op.box[2] = static_cast<int>(std::ceil(x1)) + 1;
  op.box[3] = static_cast<int>(std::ceil(y1)) + 1;
  return true;
}

void StrokeTessellator::tessellate(const TrimmedPath& trimmed, const Affine& world, LineCap cap,
                                   double halfWidth, DrawList& list, DrawList::StrokeDraw& op) {
  const float capStyle = cap == LineCap::round ? 0.f : cap == LineCap::butt ? 1.f : 2.f;
  // Index in whole segments, 8 floats each. boxes_[i] describes segment segmentFirst_ + i, so both
  // must grow in step.
  segmentFirst_ = static_cast<uint32_t>(list.segments.size() / 8);
  op.span.first = static_cast<uint32_t>(list.vertices.size());
  // Covers every pixel centre within half a pixel of the stroke, and the
  // sub-samples of a pixel up to 0.53 beyond that.
  reach_ = halfWidth + 1.0;
  boxes_.clear();
  groups_.clear();
  for (const TrimmedPath::Run& run : trimmed.runs) {
    // Grouping sees just the boxes this run added, so a group never bridges the gap between two
    // runs.
    const size_t runFirst = boxes_.size();
    addRun(trimmed, run, world, capStyle, list);
    groupRun(runFirst, boxes_.size(), list);
  }
  for (const Group& group : groups_) addGroupQuad(group, list, op);
  op.span.count = static_cast<uint32_t>(list.vertices.size()) - op.span.first;
}

// `i` counts from the stroke's first segment, not from the start of the list.
void StrokeTessellator::segmentAt(const DrawList& list, size_t i, Point& a, Point& b) const {
  const float* f = &list.segments[(segmentFirst_ + i) * 8];
  a = {f[0], f[1]};
  b = {f[2], f[3]};
}

void StrokeTessellator::addRun(const TrimmedPath& trimmed, const TrimmedPath::Run& run,
                               const Affine& world, float cap, DrawList& list) {
  uint32_t n = run.count;
  // A closed run of 4 points has 4 segments, the last wrapping back to point 0 through the modulo;
  // an open one has 3. An open run must hold at least one point, as n - 1 is unsigned.
  uint32_t segs = run.closed ? n : n - 1;
  for (uint32_t i = 0; i < segs; i++) {
    Point a = world.apply(trimmed.points[run.first + i]);
    Point b = world.apply(trimmed.points[run.first + (i + 1) % n]);
    // Only the two outer ends of an open run take the cap style. Inner joints and closed runs get
    // 0, the same value as a round cap.
    float capA = !run.closed && i == 0 ? cap : 0.f;
    float capB = !run.closed && i + 1 == segs ? cap : 0.f;
    list.segments.insert(list.segments.end(),
                         {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                          static_cast<float>(b.y), capA, capB, 0.f, 0.f});
    boxes_.push_back({std::min(a.x, b.x) - reach_, std::min(a.y, b.y) - reach_,
                      std::max(a.x, b.x) + reach_, std::max(a.y, b.y) + reach_});
  }
}

// One quad per segment, except that segments short next to the line's width
// share one: otherwise a pixel of a thick jagged line lies under many quads and
// is shaded as often.
void StrokeTessellator::groupRun(size_t first, size_t end, const DrawList& list) {
  for (size_t g = first; g < end;) {
    Point a, b;
    segmentAt(list, g, a, b);
    double length = std::hypot(b.x - a.x, b.y - a.y);
    size_t e = g + 1;
    // The first segment is taken whatever its length; others join while the total stays within 2 *
    // reach_. With a reach of 4, segments of 3, 3 and 3 pixels split into a pair (6) and a single,
    // since 9 exceeds 8.
    while (e < end && e - g < kMaxGroupedSegments) {
      segmentAt(list, e, a, b);
      double next = std::hypot(b.x - a.x, b.y - a.y);
      if (length + next > 2 * reach_) break;
      length += next;
      e++;
    }
    groups_.push_back({static_cast<uint32_t>(g), static_cast<uint32_t>(e)});
    g = e;
  }
}

// The group's points in a frame along its chord, boxed and widened by the reach.
void StrokeTessellator::addGroupQuad(const Group& group, DrawList& list,
                                     const DrawList::StrokeDraw& op) const {
  const auto [g, e] = group;
  Point first, last, a, b;
  segmentAt(list, g, first, b);
  segmentAt(list, e - 1, a, last);
  double dx = last.x - first.x, dy = last.y - first.y, len = std::hypot(dx, dy);
  // A group that ends where it began has no chord, so its first segment gives the direction. If
  // that has no length either, the x axis serves and a dot still gets a square quad.
  if (len < 1e-9) {
    segmentAt(list, g, a, b);
    dx = b.x - a.x;
    dy = b.y - a.y;
    len = std::hypot(dx, dy);
  }
  if (len > 0) {
    dx /= len;
    dy /= len;
  } else {
    dx = 1;
    dy = 0;
  }
  // The frame's origin is the group's first point, so zero is a true starting bound for all four
  // limits.
  double lo0 = 0, hi0 = 0, lo1 = 0, hi1 = 0;
  SegmentBox box{kInf, kInf, -kInf, -kInf};
  for (uint32_t i = g; i < e; i++) {
    segmentAt(list, i, a, b);
    for (Point p : {a, b}) {
      // u runs along the chord and w across it; corner() below turns them back into pixels. A
      // straight group 10 pixels long with a reach of 4 spans u from -4 to 14 and w from -4 to 4.
      double u = (p.x - first.x) * dx + (p.y - first.y) * dy;
      double w = -(p.x - first.x) * dy + (p.y - first.y) * dx;
      lo0 = std::min(lo0, u);
      hi0 = std::max(hi0, u);
      lo1 = std::min(lo1, w);
      hi1 = std::max(hi1, w);
    }
    const SegmentBox& sb = boxes_[i];
    box = {std::min(box.x0, sb.x0), std::min(box.y0, sb.y0), std::max(box.x1, sb.x1),
           std::max(box.y1, sb.y1)};
  }
  auto corner = [&](double u, double w) {
    return Point{first.x + dx * u - dy * w, first.y + dy * u + dx * w};
  };
  lo0 -= reach_;
  hi0 += reach_;
  lo1 -= reach_;
  hi1 += reach_;
  Point q[4] = {corner(lo0, lo1), corner(hi0, lo1), corner(hi0, hi1), corner(lo0, hi1)};
  size_t lo = 0, hi = 0;
  // lo and hi come back inclusive and relative to the stroke, hence the added segmentFirst_ and
  // the + 1 in the vertices.
  neighbours(box, group, lo, hi);
  for (int k : {0, 1, 2, 0, 2, 3})
    list.vertices.push_back({static_cast<float>(q[k].x), static_cast<float>(q[k].y),
                             static_cast<float>(segmentFirst_ + lo),
                             static_cast<float>(hi - lo + 1), op.colour[0], op.colour[1],
                             op.colour[2], op.colour[3], op.halfWidth, static_cast<float>(op.ref)});
}

// Fragments of a group's quad measure themselves against every segment whose
// quad may share the pixel: all of them for very long strokes.
void StrokeTessellator::neighbours(const SegmentBox& box, const Group& group, size_t& lo,
                                   size_t& hi) const {
  const size_t n = boxes_.size();
  lo = group.first;
  hi = group.end - 1;
  // Testing each group against each box grows quadratically, so past the limit every quad simply
  // names the whole stroke.
  if (n > kMaxPairwiseSegments) {
    lo = 0;
    hi = n - 1;
    return;
  }
  for (size_t j = 0; j < n; j++) {
    const SegmentBox& bj = boxes_[j];
    // Touching edges count as meeting. The result is one contiguous span: if group 5..6 also meets
    // 2 and 9, it becomes 2..9, including segments in between that meet nothing.
    if (bj.x0 <= box.x1 && box.x0 <= bj.x1 && bj.y0 <= box.y1 && box.y0 <= bj.y1) {
      lo = std::min(lo, j);
      hi = std::max(hi, j);
    }
  }
}

}  // namespace pg
