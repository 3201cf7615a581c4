/*
 * Turns a mushroom's log slot, kind and two placement coordinates into a scene point. The free
 * functions work out the log and its side vector on each call, while Layout does so once per log
 * and then looks them up; both end in placeAcross. An out-of-range slot or kind is clamped to the
 * nearest table entry.
 */
#include "game/log_bed.h"

#include <algorithm>
#include <cmath>

#include "game/mushroom_kind.h"

namespace pg::LogBed {
namespace {

size_t logIndex(int64_t i) {
  return size_t(std::clamp<int64_t>(i, 0, count - 1));
}

bool isGround(int64_t kind) {
  return MushroomKind::all[size_t(std::clamp<int64_t>(kind, 0, MushroomKind::count - 1))].ground;
}

// The one formula behind every placement, so cached and uncached paths agree bit for bit.
Point placeAcross(const Log& log, Point side, bool ground, float u, float v) {
  if (ground) return {log.bottom.x + u, v};
  const float dx = log.top.x - log.bottom.x;
  const float dy = log.top.y - log.bottom.y;
  const float across = v * log.radius;
  return {log.bottom.x + u * dx + across * side.x, log.bottom.y + u * dy + across * side.y};
}

}  // namespace

Point Log::side() const {
  const float dx = top.x - bottom.x;
  const float dy = top.y - bottom.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  // Negated so that a NaN length also takes the fallback, which is the side of a horizontal log.
  if (!(len > 0)) return {0, 1};
  return {-dy / len, dx / len};
}

Log log(int64_t i, float aspect) {
  const size_t k = logIndex(i);
  // Only the foot scales with the aspect; the lean is added unscaled. At aspect 1.6 log 0 runs
  // from x 0.128 to 0.338.
  const float x0 = bx[k] * aspect;
  return {{x0, by[k]}, {x0 + lean[k], ty[k]}, rad[k]};
}

Point place(const Log& log, bool ground, float u, float v) {
  return placeAcross(log, ground ? Point{} : log.side(), ground, u, v);
}

Point point(int64_t slot, int64_t kind, float u, float v, float aspect) {
  return place(log(slot, aspect), isGround(kind), u, v);
}

Layout::Layout(float aspect) {
  for (int i = 0; i < count; ++i) {
    logs_[size_t(i)] = LogBed::log(i, aspect);
    sides_[size_t(i)] = logs_[size_t(i)].side();
  }
}

const Log& Layout::log(int64_t i) const {
  return logs_[logIndex(i)];
}

Point Layout::point(int64_t slot, int64_t kind, float u, float v) const {
  const size_t k = logIndex(slot);
  return placeAcross(logs_[k], sides_[k], isGround(kind), u, v);
}

}  // namespace pg::LogBed
