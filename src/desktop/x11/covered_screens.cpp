#include "desktop/x11/covered_screens.h"

#include <algorithm>
#include <cstdint>

namespace pg {
namespace {

struct Box {
  int64_t x0, y0, x1, y1;
};

Box boxOf(const PixelRect& r) {
  return {r.x, r.y, int64_t(r.x) + r.width, int64_t(r.y) + r.height};
}

bool covered(const Box& screen, const std::vector<Box>& all) {
  std::vector<Box> parts;
  for (const Box& w : all) {
    Box c{std::max(w.x0, screen.x0), std::max(w.y0, screen.y0), std::min(w.x1, screen.x1),
          std::min(w.y1, screen.y1)};
    if (c.x0 >= c.x1 || c.y0 >= c.y1) continue;
    // One window over the whole screen settles it without the grid below.
    if (c.x0 == screen.x0 && c.y0 == screen.y0 && c.x1 == screen.x1 && c.y1 == screen.y1)
      return true;
    parts.push_back(c);
  }
  if (parts.empty()) return false;

  // Cut the screen along every window edge; it is covered when each cell of that
  // grid lies inside some window.
  std::vector<int64_t> xs{screen.x0, screen.x1}, ys{screen.y0, screen.y1};
  for (const Box& p : parts) {
    xs.push_back(p.x0);
    xs.push_back(p.x1);
    ys.push_back(p.y0);
    ys.push_back(p.y1);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
      int64_t cx = xs[i], cy = ys[j];  // any point of the cell will do
      bool inside = std::any_of(parts.begin(), parts.end(), [&](const Box& p) {
        return p.x0 <= cx && cx < p.x1 && p.y0 <= cy && cy < p.y1;
      });
      if (!inside) return false;
    }
  }
  return true;
}

}  // namespace

std::vector<bool> coveredScreens(const std::vector<PixelRect>& screens,
                                 const std::vector<PixelRect>& windows) {
  std::vector<Box> boxes;
  boxes.reserve(windows.size());
  for (const PixelRect& w : windows)
    if (!w.empty()) boxes.push_back(boxOf(w));
  std::vector<bool> result;
  result.reserve(screens.size());
  for (const PixelRect& s : screens) result.push_back(!s.empty() && covered(boxOf(s), boxes));
  return result;
}

}  // namespace pg
