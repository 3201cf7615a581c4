/*
 * Runs the tessellation functions on small paths and compares the numbers they append to a
 * DrawList: vertices, stroke segments and the spans that point at them. Several tests put earlier
 * entries in the list first, because an op has to index from where its own data begins. A fill
 * becomes triangle fans followed by a six-vertex cover, a layer quad becomes two triangles, and a
 * stroke becomes eight floats per segment plus quads whose vertices name the segments to measure
 * against.
 */
#include "platform/compositor/tessellation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

// Geometry is made on the main thread with no GL: what it appends is checked
// here as plain numbers, the pixels it leads to by the drawing tests.
namespace pg::testing {
namespace {

// Copies the plain array into a std::array, so that a whole box can be compared at once.
std::array<int, 4> boxOf(const DrawList::FillDraw& op) {
  return {op.box[0], op.box[1], op.box[2], op.box[3]};
}

// Packs runs into the flat form the tessellator takes: one point array shared by all runs, and for
// each run its first index, its length and whether it closes. Two runs of two points become {0, 2}
// and {2, 2}.
TrimmedPath trimmedOf(std::initializer_list<std::vector<Point>> runs, bool closed = false) {
  TrimmedPath t;
  for (const auto& points : runs) {
    // The run is recorded before its points are appended, as its first index is the array's size
    // at this moment.
    t.runs.push_back(
        {static_cast<uint32_t>(t.points.size()), static_cast<uint32_t>(points.size()), closed});
    t.points.insert(t.points.end(), points.begin(), points.end());
  }
  return t;
}

TEST(Tessellation, AFillIsAFanPerSubpathAndACoverOfAllItsPoints) {
  Path pentagon = Path::polyline({{10, 10}, {30, 10}, {40, 25}, {20, 40}, {0, 25}}, true);
  Path withLine = Path::polyline({{10, 10}, {30, 10}, {20, 30}}, true);
  withLine.moveTo({-20, 50});  // no area, but part of the path's bounds
  withLine.lineTo({5, 50});
  struct Case {
    const char* name;
    Path path;
    Affine world;
    uint32_t triangleVertices;
    std::array<int, 4> box;
  };
  // A subpath of n points fans into n - 2 triangles, so the pentagon gives 3 × 3 = 9 vertices and
  // the two-point line none. The box is the world bounds rounded outwards to whole pixels, then
  // one pixel more on each side: moved by 0.5, x runs from 0.5 to 40.5, which rounds to 0 and 41
  // and widens to -1 and 42.
  const Case cases[] = {
      {"pentagon", pentagon, {}, 9, {-1, 9, 41, 41}},
      {"pentagon at 2x", pentagon, Affine::scaling(2), 9, {-1, 19, 81, 81}},
      {"moved by 0.5", pentagon, {1, 0, 0, 1, 0.5, 0.5}, 9, {-1, 9, 42, 42}},
      {"triangle and a line", withLine, {}, 3, {-21, 9, 31, 51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawList list;
    list.vertices.resize(4);  // earlier geometry stays as it was
    DrawList::FillDraw op;
    ASSERT_TRUE(tessellateFill(c.path, c.world, list, op));
    EXPECT_EQ(op.fans.first, 4u);
    EXPECT_EQ(op.fans.count, c.triangleVertices);
    // The cover follows the fans directly and ends the list, so its start needs no count of its
    // own: it is six vertices.
    EXPECT_EQ(op.coverFirst, op.fans.first + op.fans.count);
    ASSERT_EQ(list.vertices.size(), op.coverFirst + 6);
    EXPECT_EQ(boxOf(op), c.box);
    // Every triangle fans out from the subpath's first point.
    const Point p0 = c.world.apply(c.path.subpaths[0].points[0]);
    // Steps by three to look at the first vertex of each triangle. The first subpath's point
    // serves for all rows, since the extra line adds no triangles.
    for (uint32_t i = op.fans.first; i < op.fans.first + op.fans.count; i += 3) {
      EXPECT_FLOAT_EQ(list.vertices[i].x, static_cast<float>(p0.x));
      EXPECT_FLOAT_EQ(list.vertices[i].y, static_cast<float>(p0.y));
    }
  }
}

TEST(Tessellation, AFillWithoutAreaAppendsNothing) {
  DrawList list;
  list.vertices.resize(2);
  DrawList::FillDraw op;
  // A false result leaves the list at its old length, so a caller can drop the op with nothing to
  // undo.
  EXPECT_FALSE(tessellateFill(Path::polyline({{0, 0}, {10, 10}}), {}, list, op));
  EXPECT_EQ(list.vertices.size(), 2u);
}

TEST(Tessellation, ALayerQuadReachesAPixelAndAHalfBeyondItsArea) {
  DrawList list;
  const DrawList::Span quad = tessellateLayerQuad({10, 20, 30, 40}, Affine::scaling(3), list);
  EXPECT_EQ(quad.first, 0u);
  ASSERT_EQ(quad.count, 6u);
  ASSERT_EQ(list.vertices.size(), 6u);
  // 1.5 pixels at 3x is half a point each side; u and v keep the local points.
  EXPECT_FLOAT_EQ(list.vertices[0].u, 9.5f);
  EXPECT_FLOAT_EQ(list.vertices[0].v, 19.5f);
  EXPECT_FLOAT_EQ(list.vertices[0].x, 28.5f);
  // The area is given as origin and size, so its far corner is (40, 60). Vertex 2 is that corner
  // pushed out to (40.5, 60.5), and 60.5 × 3 = 181.5.
  EXPECT_FLOAT_EQ(list.vertices[2].u, 40.5f);
  EXPECT_FLOAT_EQ(list.vertices[2].v, 60.5f);
  EXPECT_FLOAT_EQ(list.vertices[2].y, 181.5f);
}

TEST(Tessellation, EachStrokeSegmentCarriesItsEndsAndOnlyAnOpenRunsEndsHaveCaps) {
  struct Case {
    LineCap cap;
    bool closed;
    std::vector<float> caps;  // per segment: start, end
  };
  // Code 0 is a round end, which inner joins use too; butt is 1 and square 2. The closed run has a
  // third segment leading back to its first point and no free ends, so even square caps leave
  // zeros.
  const Case cases[] = {
      {LineCap::round, false, {0, 0, 0, 0}},
      {LineCap::butt, false, {1, 0, 0, 1}},
      {LineCap::square, false, {2, 0, 0, 2}},
      {LineCap::square, true, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Folds both inputs into one number, so the two square rows can be told apart in a failure.
    SCOPED_TRACE(static_cast<int>(c.cap) * 10 + c.closed);
    TrimmedPath t = trimmedOf({{{0, 0}, {100, 0}, {100, 50}}}, c.closed);
    DrawList list;
    DrawList::StrokeDraw op;
    StrokeTessellator().tessellate(t, Affine::scaling(2), c.cap, 1, list, op);
    const size_t segments = c.caps.size() / 2;
    ASSERT_EQ(list.segments.size(), segments * 8);
    for (size_t i = 0; i < segments; i++) {
      const float* s = &list.segments[i * 8];
      // The modulo leads the closing segment back to point 0; for open runs it changes nothing.
      const Point a = t.points[i], b = t.points[(i + 1) % t.points.size()];
      EXPECT_EQ((std::array{s[0], s[1], s[2], s[3]}),
                (std::array{float(a.x * 2), float(a.y * 2), float(b.x * 2), float(b.y * 2)}));
      EXPECT_EQ(s[4], c.caps[i * 2]);
      EXPECT_EQ(s[5], c.caps[i * 2 + 1]);
    }
    EXPECT_EQ(op.span.count, segments * 6) << "long segments have a quad each";
  }
}

TEST(Tessellation, AStrokeQuadCoversItsSegmentsAndNamesTheOnesItMayShareAPixelWith) {
  // These values must arrive unchanged in every vertex the stroke appends.
  const DrawList::StrokeDraw style = [] {
    DrawList::StrokeDraw op;
    op.colour[0] = op.colour[3] = 0.5f;
    op.halfWidth = 4;
    op.ref = 7;
    return op;
  }();
  struct Case {
    const char* name;
    TrimmedPath path;
    // Per quad: first segment it measures against and how many.
    std::vector<std::array<float, 2>> spans;
  };
  // Ten steps of under a pixel: shorter together than the line is wide.
  std::vector<Point> jagged;
  // A step is about 0.71 long, so all ten make about 7.1, less than the full width of 8.
  for (int i = 0; i <= 10; i++) jagged.push_back({i * 0.5, (i % 2) * 0.5});
  // Spans begin at 2 because the list already holds two segments. Runs far apart name only their
  // own segment, 2 and then 3. Runs that cross both name the pair, so a pixel at the crossing can
  // be measured against both and painted once.
  const Case cases[] = {
      {"one long segment", trimmedOf({{{0, 0}, {100, 0}}}), {{2, 1}}},
      {"short steps share a quad", trimmedOf({jagged}), {{2, 10}}},
      {"runs far apart", trimmedOf({{{0, 0}, {50, 0}}, {{0, 100}, {50, 100}}}), {{2, 1}, {3, 1}}},
      {"runs that cross", trimmedOf({{{0, 0}, {50, 0}}, {{25, -30}, {25, 30}}}), {{2, 2}, {2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawList list;
    list.segments.resize(2 * 8);  // an earlier stroke's segments
    list.vertices.resize(3);
    DrawList::StrokeDraw op = style;
    StrokeTessellator().tessellate(c.path, {}, LineCap::butt, 4, list, op);
    EXPECT_EQ(op.span.first, 3u);
    ASSERT_EQ(op.span.count, c.spans.size() * 6);
    for (size_t q = 0; q < c.spans.size(); q++) {
      for (size_t k = 0; k < 6; k++) {
        const DrawList::Vertex& v = list.vertices[op.span.first + q * 6 + k];
        // Stroke vertices carry the segment range in u and v as floats, the same pair at all six
        // vertices of a quad.
        EXPECT_EQ((std::array{v.u, v.v}), c.spans[q]) << "quad " << q;
        EXPECT_EQ((std::array{v.r, v.a, v.halfWidth, v.ref}), (std::array{0.5f, 0.5f, 4.f, 7.f}));
      }
    }
  }
  // The long segment's quad reaches half the width and a pixel beyond it.
  DrawList list;
  DrawList::StrokeDraw op = style;
  StrokeTessellator().tessellate(trimmedOf({{{0, 0}, {100, 0}}}), {}, LineCap::butt, 4, list, op);
  // Starts with the box inside out, so the first vertex sets all four sides.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const DrawList::Vertex& v : list.vertices) {
    x0 = std::min(x0, v.x);
    y0 = std::min(y0, v.y);
    x1 = std::max(x1, v.x);
    y1 = std::max(y1, v.y);
  }
  // Half width 4 plus 1 pixel is 5, added along the line as well as across it, even with butt
  // caps.
  EXPECT_EQ((std::array{x0, y0, x1, y1}), (std::array{-5.f, -5.f, 105.f, 5.f}));
}

}  // namespace
}  // namespace pg::testing
