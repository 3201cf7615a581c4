#pragma once
#include <array>
#include <cstdint>

namespace pg::LogBed {

// Where the garden's rules and its scene put things: the overlap rule measures
// mushrooms here, so this knows nothing of the garden itself.
// The five logs leaning on the rail, left to right. The mushroom shader carries a
// copy of these numbers; change both together.
inline constexpr int count = 5;
inline constexpr std::array<float, count> bx = {0.08f, 0.27f, 0.46f, 0.65f, 0.84f};  // × aspect
inline constexpr std::array<float, count> by = {0.05f, 0.08f, 0.04f, 0.07f, 0.05f};
inline constexpr std::array<float, count> lean = {0.21f, 0.18f, 0.22f, 0.19f, 0.20f};
inline constexpr std::array<float, count> ty = {0.80f, 0.83f, 0.79f, 0.82f, 0.80f};
inline constexpr std::array<float, count> rad = {0.050f, 0.045f, 0.052f, 0.047f, 0.050f};

// Scene units: y from 0 at the bottom to 1 at the top, x from 0 to the aspect.
struct Point {
  float x = 0;
  float y = 0;
};

struct Log {
  Point bottom;
  Point top;
  float radius = 0;
  // Unit vector across the log, the axis turned a quarter turn counter-clockwise.
  Point side() const;
};

// Log i (clamped to 0...4) on a screen of the given width / height.
Log log(int64_t i, float aspect);

// Where a mushroom with these placement coordinates sits on `log`: along the bark
// (u from foot to top, v in radii across) or, for ground kinds, sideways from the
// foot and above the bottom edge.
Point place(const Log& log, bool ground, float u, float v);

// The five logs at one aspect with their sides worked out once, for placing many
// mushrooms; gives exactly the points `point` gives.
class Layout {
 public:
  explicit Layout(float aspect);
  const Log& log(int64_t i) const;
  Point point(int64_t slot, int64_t kind, float u, float v) const;

 private:
  std::array<Log, count> logs_;
  std::array<Point, count> sides_;
};

// A mushroom's position. Slot and kind are clamped to their tables, so stored
// records never index outside them.
Point point(int64_t slot, int64_t kind, float u, float v, float aspect);

}  // namespace pg::LogBed
