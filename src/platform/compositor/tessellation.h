#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/compositor/affine.h"
#include "platform/compositor/draw_list.h"
#include "platform/layers/path.h"
#include "platform/layers/path_trim.h"
#include "platform/layers/shape_layer.h"

namespace pg {

// Geometry into what the GL side draws: a layer's rectangle, a path's fill and a
// trimmed path's stroke become vertices (and stroke segments) appended to a
// DrawList, in pixels. Each tells where its vertices went; colours, stencil
// references and the op itself stay with the caller.

// The layer's `area` (its own points) under `world`, widened by one and a half
// pixels for the anti-aliased edge: two triangles carrying the local points.
DrawList::Span tessellateLayerQuad(const Rect& area, const Affine& world, DrawList& list);

// Triangle fans of every subpath, for counting windings in the stencil, then a
// cover rectangle of their bounds (op.coverFirst, op.box). False, with nothing
// appended, when no subpath has an area.
bool tessellateFill(const Path& path, const Affine& world, DrawList& list, DrawList::FillDraw& op);

// Strokes keep their scratch between frames so that a steady frame allocates
// nothing.
class StrokeTessellator {
 public:
  // The stroke's segments (8 floats each: ends and cap styles) and the quads that
  // cover them; every vertex carries op's colour, half width and stencil
  // reference. `halfWidth` is in pixels.
  void tessellate(const TrimmedPath& trimmed, const Affine& world, LineCap cap, double halfWidth,
                  DrawList& list, DrawList::StrokeDraw& op);

 private:
  struct SegmentBox {
    double x0, y0, x1, y1;
  };
  struct Group {
    uint32_t first, end;  // segments of the stroke
  };

  void addRun(const TrimmedPath& trimmed, const TrimmedPath::Run& run, const Affine& world,
              float cap, DrawList& list);
  void groupRun(size_t first, size_t end, const DrawList& list);
  void addGroupQuad(const Group& group, DrawList& list, const DrawList::StrokeDraw& op) const;
  // The span of segments whose boxes meet `box`, at least first..end-1.
  void neighbours(const SegmentBox& box, const Group& group, size_t& lo, size_t& hi) const;
  void segmentAt(const DrawList& list, size_t i, Point& a, Point& b) const;

  std::vector<SegmentBox> boxes_;
  std::vector<Group> groups_;
  // While tessellating: the stroke's first segment in the list, and how far
  // beyond a segment its quad reaches.
  uint32_t segmentFirst_ = 0;
  double reach_ = 0;
};

}  // namespace pg
