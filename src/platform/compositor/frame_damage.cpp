/*
 * Finds the part of a frame that differs from the one before it. The sign step walks the ops in
 * order, keeping track of the clip in force, and gives each a hash and a pixel box; the update
 * step compares these by position with the last list's and joins the boxes of those that differ.
 * Each update makes its list the baseline for the next, even when it answers null, so the caller
 * has to bring its retained picture up to date every time.
 */
#include "platform/compositor/frame_damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <variant>

namespace pg {
namespace {

using Clip = DrawList::Clip;
using LayerDraw = DrawList::LayerDraw;

// Mixes values in byte by byte, so the order of the add calls matters. Floats count by their bits:
// 0 and -0 differ, which costs at most a needless redraw.
class Hash {
 public:
  void bytes(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; i++) h_ = (h_ ^ p[i]) * 1099511628211ull;
  }
  void add(float v) { bytes(&v, sizeof v); }
  void add(int v) { bytes(&v, sizeof v); }
  void add(uint64_t v) { bytes(&v, sizeof v); }
  void add(const float* v, size_t n) { bytes(v, n * sizeof(float)); }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 1469598103934665603ull;
};

bool empty(const Clip& c) {
  return c.x1 <= c.x0 || c.y1 <= c.y0;
}

Clip unite(const Clip& a, const Clip& b) {
  // An empty box must not take part, or {0, 0, 0, 0} would stretch the union to the frame's
  // origin.
  if (empty(a)) return b;
  if (empty(b)) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Boxes that do not meet give an inverted result, which empty() recognises.
Clip intersect(const Clip& a, const Clip& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Whole pixels around the vertices, one more for rounding.
Clip vertexBox(const DrawList& list, uint32_t first, uint32_t count) {
  // The sum is made in size_t so that a large first and count cannot wrap round in 32 bits.
  if (count == 0 || size_t(first) + count > list.vertices.size()) return {0, 0, 0, 0};
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (uint32_t i = first; i < first + count; i++) {
    const DrawList::Vertex& v = list.vertices[i];
    x0 = std::min(x0, v.x);
    y0 = std::min(y0, v.y);
    x1 = std::max(x1, v.x);
    y1 = std::max(y1, v.y);
  }
  // For example, x from 10.2 to 19.5 gives 9 to 21.
  return {int(std::floor(x0)) - 1, int(std::floor(y0)) - 1, int(std::ceil(x1)) + 1,
          int(std::ceil(y1)) + 1};
}

void hashVertices(Hash& h, const DrawList& list, uint32_t first, uint32_t count) {
  if (size_t(first) + count > list.vertices.size()) return;
  for (uint32_t i = first; i < first + count; i++) {
    const DrawList::Vertex& v = list.vertices[i];
    h.add(v.x);
    h.add(v.y);
    h.add(v.u);
    h.add(v.v);
  }
}

// A stroke's vertices name its segments by their place in the whole list, which
// moves when an earlier stroke changes; its own segments are what it draws.
void hashStroke(Hash& h, const DrawList& list, const DrawList::StrokeDraw& op) {
  const auto [first, count] = op.span;
  if (size_t(first) + count > list.vertices.size() || count == 0) return;
  float lo = 1e30f, hi = -1e30f;
  for (uint32_t i = first; i < first + count; i++) {
    const DrawList::Vertex& v = list.vertices[i];
    // Here u is the index of a vertex's first segment and v the number of them, so lo and hi
    // enclose all the segments the stroke uses.
    lo = std::min(lo, v.u);
    hi = std::max(hi, v.u + v.v);
  }
  for (uint32_t i = first; i < first + count; i++) {
    const DrawList::Vertex& v = list.vertices[i];
    h.add(v.x);
    h.add(v.y);
    // Relative to the stroke's own first segment: one whose segments start at 40 in one frame and
    // at 43 in the next still hashes the same.
    h.add(v.u - lo);
    h.add(v.v);
    h.add(&v.r, 4);
    h.add(v.halfWidth);
  }
  // Eight floats to a segment: lo 5 and hi 8 cover floats 40 to 63.
  const size_t s0 = size_t(std::max(0.f, lo)) * 8, s1 = size_t(std::max(0.f, hi)) * 8;
  if (s1 <= list.segments.size() && s0 <= s1) h.add(list.segments.data() + s0, s1 - s0);
}

Clip boxOf(const int box[4]) {
  return {box[0], box[1], box[2], box[3]};
}

// A picture by its identity, a surface by its version, a gradient by its stops.
void hashLayerContent(Hash& h, const DrawList& list, const LayerDraw& op) {
  const auto source = size_t(op.source);
  if (op.source < 0) return;
  if (op.content == LayerContent::bitmap && source < list.pictures.size()) {
    const DrawList::Picture& p = list.pictures[source];
    h.add(p.key);
    h.add(p.version);
    // The address counts as well, so another bitmap under the same key and version is still seen
    // as a change.
    h.add(uint64_t(reinterpret_cast<uintptr_t>(p.bitmap.get())));
  } else if (op.content == LayerContent::surface && source < list.surfaces.size()) {
    const DrawList::Surface& s = list.surfaces[source];
    // The surface's frame itself is not looked at, so whoever changes it must also change the
    // version.
    h.add(s.key);
    h.add(s.version);
  } else if ((op.content == LayerContent::axialGradient ||
              op.content == LayerContent::radialGradient) &&
             source < list.gradients.size()) {
    const DrawList::Gradient& g = list.gradients[source];
    h.add(g.stopCount);
    // Only the stops in use; what lies behind them in the arrays is not part of the picture.
    h.add(g.stops, size_t(g.stopCount) * 4);
    h.add(g.locations, size_t(g.stopCount));
    h.add(g.extend[0]);
    h.add(g.extend[1]);
    h.add(g.start, 2);
    h.add(g.end, 2);
  }
}

Clip signLayer(Hash& h, const DrawList& list, const LayerDraw& op) {
  h.add(op.bounds, 4);
  h.add(op.radius);
  h.add(op.borderWidth);
  h.add(op.background, 4);
  h.add(op.border, 4);
  h.add(op.opacity);
  h.add(int(op.content));
  h.add(op.contentRect, 4);
  h.add(op.clipContent);
  h.add(int(op.copyPicture));
  hashLayerContent(h, list, op);
  // A copy fills its box exactly, so it needs neither the quad nor the rounding margin of
  // vertexBox.
  if (op.copyPicture) return boxOf(op.box);
  hashVertices(h, list, op.quad.first, op.quad.count);
  return vertexBox(list, op.quad.first, op.quad.count);
}

// Everything but the clip that decides the op's pixels, into `h`; returns the
// pixel box the op can touch (empty for ops that draw nothing).
Clip signOp(Hash& h, const DrawList& list, const DrawList::Op& any) {
  return std::visit(OpVisitor{[&](const LayerDraw& op) { return signLayer(h, list, op); },
                              [&](const DrawList::StrokeDraw& op) {
                                hashStroke(h, list, op);
                                return vertexBox(list, op.span.first, op.span.count);
                              },
                              [&](const DrawList::FillDraw& op) {
                                h.add(op.colour, 4);
                                h.add(int(op.evenOdd));
                                hashVertices(h, list, op.fans.first, op.fans.count);
                                hashVertices(h, list, op.coverFirst, 6);
                                return boxOf(op.box);
                              },
                              [&](const DrawList::ClearRect& op) {
                                h.add(op.colour, 4);
                                return boxOf(op.box);
                              },
                              [](const auto&) {
                                // Clip changes and stencil clears paint nothing themselves. A new
                                // clip shows up through the ops that follow it, whose hashes
                                // include it.
                                return Clip{0, 0, 0, 0};
                              }},
                    any);
}

}  // namespace

void FrameDamage::sign(const DrawList& list) {
  current_.resize(list.ops.size());
  boxes_.resize(list.ops.size());
  const Clip frame{0, 0, list.widthPx, list.heightPx};
  Clip clip = frame;
  // The clip carries over from op to op, so the ops must be visited in list order.
  for (size_t i = 0; i < list.ops.size(); i++) {
    const DrawList::Op& op = list.ops[i];
    if (const auto* change = std::get_if<DrawList::ClipChange>(&op)) {
      clip = change->clip >= 0 && size_t(change->clip) < list.clips.size()
                 ? intersect(list.clips[size_t(change->clip)], frame)
                 : frame;
    }
    Hash h;
    // The kind goes in first, so ops of different kinds with equal fields do not match by their
    // fields alone.
    h.add(int(op.index()));
    Clip box = signOp(h, list, op);
    // An op draws only inside the clip it is under.
    if (!empty(box)) {
      box = intersect(box, clip);
      // One form for every box that is clipped away, because update compares boxes byte for byte.
      if (empty(box)) box = {0, 0, 0, 0};
    }
    h.add(clip.x0);
    h.add(clip.y0);
    h.add(clip.x1);
    h.add(clip.y1);
    current_[i] = {h.value(), box};
    boxes_[i] = box;
  }
}

const DrawList::Clip* FrameDamage::update(const DrawList& list) {
  sign(list);
  // There is nothing to compare with on the first call, after forgetPrevious() or after a list
  // without ops.
  const bool comparable =
      !previous_.empty() && widthPx_ == list.widthPx && heightPx_ == list.heightPx;
  widthPx_ = list.widthPx;
  heightPx_ = list.heightPx;
  Clip damage{0, 0, 0, 0};
  if (comparable) {
    // Up to the longer of the two lists: going from 10 ops to 12, the last two add just their new
    // boxes, and going back, just their old ones.
    const size_t n = std::max(previous_.size(), current_.size());
    for (size_t i = 0; i < n; i++) {
      const bool inOld = i < previous_.size(), inNew = i < current_.size();
      // The box is compared apart from the hash because some kinds do not hash it: a ClearRect
      // that moves under the same clip is noticed only here.
      if (inOld && inNew && previous_[i].hash == current_[i].hash &&
          std::memcmp(&previous_[i].box, &current_[i].box, sizeof(Clip)) == 0)
        continue;
      if (inOld) damage = unite(damage, previous_[i].box);
      if (inNew) damage = unite(damage, current_[i].box);
    }
  }
  // Done before any return, so the baseline also moves on when the frame is to be drawn whole.
  previous_.swap(current_);
  if (!comparable) return nullptr;
  damage = intersect(damage, {0, 0, list.widthPx, list.heightPx});
  // When nothing changed the answer is an empty box, not null, since null asks for the whole
  // frame.
  if (empty(damage)) damage = {0, 0, 0, 0};
  const double area = double(damage.x1 - damage.x0) * double(damage.y1 - damage.y0);
  // In a frame of 1000 by 1000, damage of 800 by 900 is 720000 pixels, above the 700000 allowed,
  // so the frame is drawn whole.
  if (area > kWholeShare * double(list.widthPx) * double(list.heightPx)) return nullptr;
  // The caller gets a pointer to this member, so what it reads there changes with the next update.
  damage_ = damage;
  return &damage_;
}

}  // namespace pg
