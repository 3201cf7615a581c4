/*
 * Turns the animals of one frame into GPU instance records and encodes the draw calls for them.
 * ZooDrawList::build puts each animal into one of two groups, and encodeZooFrame paints those
 * groups before and after the fence layer, so build has to run first. Within a group the far
 * animals come first, which lets nearer quads cover them.
 */
#include "scenes/zoo/zoo_frame.h"

namespace pg {

AnimalInstance animalInstance(const Animal& a, float height) {
  AnimalInstance r;
  float feet = a.y;
  // With a height of 1000 and a state of 0.5 the feet rise 35 points.
  if (a.kind == ZooKind::kangaroo) feet += 0.07f * height * a.state;  // up in the air
  r.p = {a.x, feet, a.size, float(static_cast<int>(a.kind))};
  r.q = {a.gait, a.alpha, a.state, a.facing};
  r.c = {a.seed, 0, 0, 0};
  return r;
}

ZooDrawList::ZooDrawList() {
  for (auto* v : {&backEntries_, &frontEntries_}) v->reserve(kZooGroupLimit);
  for (auto* v : {&back_, &front_}) v->reserve(kZooGroupLimit);
}

void ZooDrawList::build(std::span<const Animal> animals, float height) {
  backEntries_.clear();
  frontEntries_.clear();
  for (const Animal& a : animals) {
    auto& group = drawnBehindFence(a.kind) ? backEntries_ : frontEntries_;
    // The sort key is a.y, the ground position, not the raised feet in the record, so a hopping
    // kangaroo keeps its place in the order.
    if (group.size() < kZooGroupLimit) group.push_back({a.y, animalInstance(a, height)});
  }
  order(backEntries_, back_);
  order(frontEntries_, front_);
}

// Insertion sort: stable, allocation-free, and nearly free on the almost sorted lists
// one frame leaves for the next.
void ZooDrawList::order(std::vector<Entry>& entries, std::vector<AnimalInstance>& out) {
  for (size_t i = 1; i < entries.size(); i++) {
    Entry e = entries[i];
    size_t j = i;
    for (; j > 0 && entries[j - 1].y < e.y; j--) entries[j] = entries[j - 1];
    entries[j] = e;
  }
  out.clear();
  for (const Entry& e : entries) out.push_back(e.record);
}

void encodeZooFrame(gpu::SurfaceFrame& frame, const ZooUniforms& u, const ZooDrawList& list,
                    const ZooPipelines& pipes) {
  frame.setUniforms(u);
  frame.drawFullScreen(pipes.background);
  if (!list.back().empty()) {
    const uint32_t at = frame.addInstances(list.back());
    frame.drawQuads(pipes.animals, at, uint32_t(list.back().size()));
  }
  frame.drawFullScreen(pipes.fence);
  if (!list.front().empty()) {
    const uint32_t at = frame.addInstances(list.front());
    frame.drawQuads(pipes.animals, at, uint32_t(list.front().size()));
  }
}

}  // namespace pg
